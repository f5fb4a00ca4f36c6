// Text conversion of the converting launchers: each LF as CR LF and each TAB as blanks, through
// a temporary file that then takes the file's own name.
#include "launchers/convert.h"

#include "launchers/launcher_state.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "shared/text_bytes.h"
#include "shared/text_rule.h"

#include <cstring>

namespace {

constexpr char kTempExtension[] = ".tmp";
constexpr std::size_t kReplacedLength = 4;   // characters of the path that ".tmp" replaces

// 'WriteOut()' - writes the bytes; false when not all of them were taken.
bool WriteOut(HFILE file, const void* bytes, UINT count)
{
    return _lwrite(file, bytes, count) == count;
}

}  // namespace

// 'ConvertTempPath()' - the temporary file's path beside the file.
std::string ConvertTempPath(const std::string& path)
{
    if (path.size() <= kReplacedLength) return kTempExtension;
    return path.substr(0, path.size() - kReplacedLength) + kTempExtension;
}

// 'BlockHasByte()' - searches from the first byte and stops at the first match.
bool BlockHasByte(const std::uint8_t* block, std::int32_t count, std::uint8_t value)
{
    return count > 0 && std::memchr(block, value, static_cast<std::size_t>(count)) != nullptr;
}

// 'ConvertTextFile()' - the conversion of PrintFile in 2000-byte blocks into TempPath, which
// takes the file's name only when every byte of it was written.
void ConvertTextFile()
{
    // Open the file and create the temporary file beside it. A temporary path that names the
    // file itself would empty it: such a file is left unconverted.
    std::string tempPath = ConvertTempPath(PrintFile);
    HFILE source = _lopen(PrintFile.c_str(), OF_READ);
    if (source == HFILE_ERROR) return;
    if (win::SameFile(tempPath, PrintFile)) {
        _lclose(source);
        return;
    }
    HFILE temp = _lcreat(tempPath.c_str(), ATTR_NORMAL);
    if (temp == HFILE_ERROR) {
        _lclose(source);
        return;
    }

    // Blocks with an LF or a TAB converted, others in one piece, until a short read; each
    // block's output is written in one piece.
    std::uint8_t block[kConvertBlockSize];
    static std::uint8_t converted[ConvertedRoom(kConvertBlockSize)];
    bool complete = true;
    UINT n = 0;
    do {
        n = _lread(source, block, kConvertBlockSize);
        if (n == static_cast<UINT>(HFILE_ERROR)) {
            complete = false;
            break;
        }
        std::int32_t count = static_cast<std::int32_t>(n);
        if (BlockHasByte(block, count, kLf) || BlockHasByte(block, count, kTab)) {
            std::size_t length = ConvertBytes(block, n, converted, SpacesByTab, ConvertLf == 1);
            complete = WriteOut(temp, converted, static_cast<UINT>(length));
        } else if (n > 0) {
            complete = WriteOut(temp, block, n);
        }
    } while (complete && n == static_cast<UINT>(kConvertBlockSize));

    // Close both; only a complete temporary file replaces the file.
    complete = _lclose(temp) != HFILE_ERROR && complete;
    _lclose(source);
    if (!complete) {
        win::DeleteFile(tempPath);
        return;
    }
    win::DeleteFile(PrintFile);
    win::RenameFile(tempPath, PrintFile);
}

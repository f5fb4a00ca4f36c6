// Text conversion of the converting launchers: each LF as CR LF and each TAB as blanks, through
// a temporary file that then takes the file's own name.
#include "launchers/convert.h"

#include "launchers/launcher_state.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"

namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kBlank = 32;
constexpr char kTempExtension[] = ".tmp";
constexpr std::size_t kReplacedLength = 4;   // characters of the path that ".tmp" replaces

// 'WriteOut()' - writes the bytes; false when not all of them were taken.
bool WriteOut(HFILE file, const void* bytes, UINT count)
{
    return _lwrite(file, bytes, count) == count;
}

// 'ConvertBlock()' - writes one block byte by byte with LF and TAB converted: one pair, run
// or byte per write; false when a write failed.
bool ConvertBlock(HFILE temp, const std::uint8_t* block, UINT n, const std::uint8_t* crLf,
                  const std::uint8_t* blanks, std::int16_t spaces)
{
    for (UINT i = 0; i < n; ++i) {
        std::uint8_t byte = block[i];
        bool written;
        if (byte == kLf && ConvertLf == 1) written = WriteOut(temp, crLf, 2);
        else if (byte == kTab && spaces > 0) written = WriteOut(temp, blanks, static_cast<UINT>(spaces));
        else written = WriteOut(temp, &byte, 1);
        if (!written) return false;
    }
    return true;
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
    for (std::int32_t i = 0; i < count; ++i)
        if (block[i] == value) return true;
    return false;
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

    // The CR LF pair and the run of blanks.
    const std::uint8_t crLf[2] = {kCr, kLf};
    std::uint8_t blanks[kBlankRunLength];
    for (std::uint8_t& blank : blanks) blank = kBlank;
    std::int16_t spaces = SpacesByTab > kBlankRunLength ? kBlankRunLength : SpacesByTab;

    // Blocks with an LF or a TAB byte by byte, others in one piece, until a short read.
    std::uint8_t block[kConvertBlockSize];
    bool complete = true;
    UINT n = 0;
    do {
        n = _lread(source, block, kConvertBlockSize);
        if (n == static_cast<UINT>(HFILE_ERROR)) {
            complete = false;
            break;
        }
        std::int32_t count = static_cast<std::int32_t>(n);
        if (BlockHasByte(block, count, kLf) || BlockHasByte(block, count, kTab))
            complete = ConvertBlock(temp, block, n, crLf, blanks, spaces);
        else if (n > 0)
            complete = WriteOut(temp, block, n);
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

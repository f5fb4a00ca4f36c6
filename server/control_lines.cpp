// The lines of a received control file, read from its spool file in fixed blocks or taken from
// its bytes as they come, and the names of the data files it prints.
#include "server/control_lines.h"

#include "platform/win/files.h"
#include "server/slot_sizes.h"
#include "shared/text_bytes.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kReadBlock = 2000;              // bytes read from the file at a time
constexpr char kUnlinkLetter = 'U';
constexpr std::uint64_t kHashStart = 1469598103934665603ull;   // 64-bit FNV-1a
constexpr std::uint64_t kHashFactor = 1099511628211ull;

char gBlock[kReadBlock];   // fixed storage: nothing is allocated per control file

// 'NamesDataFile()' - whether a line's letter is one that names a data file.
bool NamesDataFile(char letter)
{
    return (letter >= 'a' && letter <= 'z') || letter == kUnlinkLetter;
}

// 'NameHash()' - a hash of a data file's name, to tell the names apart in fixed storage.
std::uint64_t NameHash(const char* name, int length)
{
    std::uint64_t hash = kHashStart;
    for (int i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(name[i])) * kHashFactor;
    return hash;
}

}  // namespace

bool ControlLineCutter::Take(const char* bytes, int count, const ControlLine& take)
{
    for (int i = 0; i < count && !ended_; ++i) {
        char c = bytes[i];
        if (atLineStart_ && c == kEndOfFile) {
            ended_ = true;
            break;
        }
        atLineStart_ = false;
        if (c == kLf) {
            take(line_, lineLength_);
            lineLength_ = 0;
            atLineStart_ = true;
        } else if (lineLength_ < kTextMax) {
            line_[lineLength_++] = c;
        }
    }
    return !ended_;
}

void ControlLineCutter::End(const ControlLine& take)
{
    if (!atLineStart_)
        take(line_, lineLength_);   // a last line without LF
    lineLength_ = 0;
    atLineStart_ = true;
    ended_ = true;
}

bool ReadControlLines(std::string_view controlPath, const ControlLine& take)
{
    char path[kPathZSize];
    if (controlPath.size() >= sizeof path)
        return false;
    std::memcpy(path, controlPath.data(), controlPath.size());
    path[controlPath.size()] = '\0';
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR)
        return false;

    ControlLineCutter lines;
    bool ok = true;
    for (;;) {
        UINT got = _lread(file, gBlock, kReadBlock);
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            ok = false;
            break;
        }
        if (got == 0 || !lines.Take(gBlock, static_cast<int>(got), take))
            break;
    }
    if (ok)
        lines.End(take);
    _lclose(file);
    return ok;
}

void DataFileNames::Take(const char* bytes, int count)
{
    lines_.Take(bytes, count, [this](const char* line, int length) { TakeLine(line, length); });
}

int DataFileNames::Count()
{
    lines_.End([this](const char* line, int length) { TakeLine(line, length); });
    return count_;
}

void DataFileNames::TakeLine(const char* line, int length)
{
    if (length < 2 || !NamesDataFile(line[0]) || count_ == kMaxDataFileNames)
        return;
    std::uint64_t hash = NameHash(line + 1, length - 1);
    for (int i = 0; i < count_; ++i)
        if (names_[i] == hash)
            return;
    names_[count_++] = hash;
}

// The lines of a received control file, read from its spool file in fixed blocks.
#include "server/control_lines.h"

#include "platform/win/files.h"
#include "server/slot_sizes.h"
#include "shared/text_bytes.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr int kReadBlock = 2000;              // bytes read from the file at a time
constexpr int kMaxDataFileNames = 52;         // dfA to dfZ and dfa to dfz (RFC 1179)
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

    char line[kTextMax];
    int lineLength = 0;
    bool atLineStart = true;
    bool ended = false;
    bool ok = true;
    while (!ended) {
        UINT got = _lread(file, gBlock, kReadBlock);
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        for (UINT i = 0; i < got; ++i) {
            char c = gBlock[i];
            if (atLineStart && c == kEndOfFile) {
                ended = true;
                break;
            }
            atLineStart = false;
            if (c == kLf) {
                take(line, lineLength);
                lineLength = 0;
                atLineStart = true;
            } else if (lineLength < kTextMax) {
                line[lineLength++] = c;
            }
        }
    }
    if (ok && !atLineStart)
        take(line, lineLength);   // a last line without LF
    _lclose(file);
    return ok;
}

int CountDataFileNames(std::string_view controlPath)
{
    std::uint64_t names[kMaxDataFileNames];
    int count = 0;
    ReadControlLines(controlPath, [&](const char* line, int length) {
        if (length < 2 || !NamesDataFile(line[0]) || count == kMaxDataFileNames)
            return;
        std::uint64_t hash = NameHash(line + 1, length - 1);
        for (int i = 0; i < count; ++i)
            if (names[i] == hash)
                return;
        names[count++] = hash;
    });
    return count;
}

// The byte rule of the text conversion, into a buffer that the caller writes in one piece. Eight
// bytes are looked at together: a group without a byte to change is copied whole.
#include "shared/text_rule.h"

#include "shared/text_bytes.h"

#include <bit>
#include <cstring>

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;   // 1 in each of the eight bytes
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;    // the top bit of each byte

// 'Matches()' - the top bit set in each byte of 'group' that equals 'value' (exact up to the
// lowest match, which is all the caller uses), none when 'wanted' is false.
std::uint64_t Matches(std::uint64_t group, std::uint8_t value, bool wanted)
{
    if (!wanted) return 0;
    const std::uint64_t diff = group ^ (kEveryByte * value);
    return (diff - kEveryByte) & ~diff & kHighBits;
}

}  // namespace

// 'ConvertBytes()' - groups of eight plain bytes are copied whole; each LF and TAB is replaced.
std::size_t ConvertBytes(const std::uint8_t* block, std::size_t count, std::uint8_t* out, int blanksPerTab,
                         bool lfToCrLf)
{
    const bool tabs = blanksPerTab > 0;
    const std::size_t blanks = tabs ? static_cast<std::size_t>(blanksPerTab > kMostBlanksPerTab ? kMostBlanksPerTab
                                                                                              : blanksPerTab)
                                    : 0;
    std::uint8_t* at = out;
    std::size_t i = 0;
    while (i < count) {
        // Eight bytes at once; the plain ones before the first byte to change go out as they are.
        std::size_t plain = 0;
        if (i + sizeof(std::uint64_t) <= count) {
            std::uint64_t group;
            std::memcpy(&group, block + i, sizeof group);
            const std::uint64_t changes = Matches(group, kLf, lfToCrLf) | Matches(group, kTab, tabs);
            std::memcpy(at, &group, sizeof group);   // the room allows the whole group
            if (changes == 0) {
                at += sizeof group;
                i += sizeof group;
                continue;
            }
            plain = static_cast<std::size_t>(std::countr_zero(changes)) / 8;
            at += plain;
            i += plain;
        } else {
            const std::uint8_t byte = block[i];
            if (!((byte == kLf && lfToCrLf) || (byte == kTab && tabs))) {
                *at++ = byte;
                ++i;
                continue;
            }
        }

        // The byte to change.
        if (block[i] == kLf) {
            *at++ = kCr;
            *at++ = kLf;
        } else {
            std::memset(at, kBlank, blanks);
            at += blanks;
        }
        ++i;
    }
    return static_cast<std::size_t>(at - out);
}

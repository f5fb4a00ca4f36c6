// The class library's rule for reading a number from a text.
#include "platform/vcl/numbers.h"

#include "platform/win/text_case.h"

#include <cctype>
#include <cstdint>

namespace vcl::detail {

// Scans once from left to right and builds the magnitude in 64 bits; sign and 32-bit range are
// settled only after the last digit.
std::optional<long> ParseInteger(const std::string& text, NumberRules rules)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (rules.cHexPrefix && i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Without this, an empty text, a lone sign or a bare "$" would read as 0.
    if (i >= text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        int c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = win::LowerAZ(static_cast<char>(c)) - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checking after each digit keeps the next multiplication from overflowing, however long
        // the text.
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    // "$FFFFFFFF" becomes 4294967295 - 4294967296 = -1; "-$FFFFFFFF" is not wrapped and fails the
    // range check below.
    if (rules.hexFillsInt32 && base == 16 && value > INT32_MAX && !negative)
        value -= 0x100000000LL;
    if (negative)
        value = -value;
    // Tested after negation, so "-2147483648" passes while "2147483648" gives nothing.
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<long>(value);
}

}  // namespace vcl::detail

// The class library's rule for reading a number from a text (settings file and spin edit).
#pragma once

#include <optional>
#include <string>

namespace vcl::detail {

// How a reader takes a text beyond the common rule.
struct NumberRules {
    bool cHexPrefix;      // "0x"/"0X" introduces hexadecimal digits, as '$' does
    bool hexFillsInt32;   // hexadecimal fills all 32 bits: $FFFFFFFF is -1
};

// 'ParseInteger()' - leading blanks, a sign, then decimal digits or '$' and hexadecimal digits
// (and "0x" when the rules allow), nothing after them; a value of 32 bits, or nothing.
std::optional<long> ParseInteger(const std::string& text, NumberRules rules);

}  // namespace vcl::detail

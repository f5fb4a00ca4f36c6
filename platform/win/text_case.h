// Letter case of names and keywords: the fold of A to Z and a to z alone, the same under
// every C locale (the application object sets the locale from the environment).
#pragma once

#include <string>
#include <string_view>

namespace win {

// 'UpperAZ()' - the letter a to z as A to Z; every other byte as it is.
constexpr char UpperAZ(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 'LowerAZ()' - the letter A to Z as a to z; every other byte as it is.
constexpr char LowerAZ(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// 'IsLetterAZ()' - whether the byte is one of A to Z or a to z.
constexpr bool IsLetterAZ(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// 'SameTextAZ()' - whether two texts are equal when A to Z and a to z count as one.
bool SameTextAZ(std::string_view a, std::string_view b);

// 'UpperCaseAZ()' / 'LowerCaseAZ()' - the text with every letter A to Z folded up or down.
std::string UpperCaseAZ(std::string text);
std::string LowerCaseAZ(std::string text);

}  // namespace win

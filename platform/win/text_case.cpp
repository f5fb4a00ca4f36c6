// Letter case of names and keywords: the A-to-Z fold that no locale changes.
#include "platform/win/text_case.h"

namespace win {

// 'SameTextAZ()' - whether two texts are equal when A to Z and a to z count as one.
bool SameTextAZ(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAZ(a[i]) != UpperAZ(b[i])) return false;
    return true;
}

// 'UpperCaseAZ()' - the text with every letter a to z as A to Z.
std::string UpperCaseAZ(std::string text)
{
    for (char& c : text) c = UpperAZ(c);
    return text;
}

// 'LowerCaseAZ()' - the text with every letter A to Z as a to z.
std::string LowerCaseAZ(std::string text)
{
    for (char& c : text) c = LowerAZ(c);
    return text;
}

}  // namespace win

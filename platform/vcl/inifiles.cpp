// The settings-file class over the private-profile calls, with the class library's number rules.
#include "platform/vcl/inifiles.h"
#include "platform/win/profile.h"

#include <cctype>
#include <climits>
#include <string>

namespace vcl {

// Longest text read from a settings file, and its buffer with the terminating zero.
constexpr int kMaxValueLength = 255;
constexpr int kValueBufferSize = kMaxValueLength + 1;

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const
{
    char buffer[kValueBufferSize] = {};
    GetPrivateProfileString(section.c_str(), key.c_str(), defaultValue.c_str(), buffer, kValueBufferSize, fileName_.c_str());
    return std::string(buffer);
}

// 'TIniFile::StrToIntDef()' - leading blanks, a sign, then decimal digits, '$' and hexadecimal
// digits, or "0x"/"0X" and hexadecimal digits; anything else, or more than 32 bits, is the default.
long TIniFile::StrToIntDef(const std::string& text, long defaultValue)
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
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        return defaultValue;
    long long value = 0;
    for (; i < text.size(); ++i) {
        int c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return defaultValue;
        value = value * base + digit;
        if (value > 0xFFFFFFFFLL)
            return defaultValue;
    }
    if (base == 16 && value > INT32_MAX && !negative)
        value -= 0x100000000LL;   // hexadecimal fills all 32 bits: $FFFFFFFF is -1
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return defaultValue;
    return static_cast<long>(value);
}

long TIniFile::ReadInteger(const std::string& section, const std::string& key, long defaultValue) const
{
    return StrToIntDef(ReadString(section, key, ""), defaultValue);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), fileName_.c_str()) != 0;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, long value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

}  // namespace vcl

// The settings-file class over the private-profile calls, with the class library's number rules.
#include "platform/vcl/inifiles.h"
#include "platform/vcl/numbers.h"
#include "platform/win/profile.h"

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
    return detail::ParseInteger(text, {.cHexPrefix = true, .hexFillsInt32 = true}).value_or(defaultValue);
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

// The settings-file class over the private-profile calls.
#pragma once

#include <string>

namespace vcl {

// 'TIniFile' - reads and writes one profile file (a Windows path; a bare name lives in the
// Windows directory). Integers read as decimal with an optional sign, or hexadecimal after "$"
// or "0x" (either case); a missing key, an empty value, a value that is not a number or one
// that overflows 32 bits gives the default. Booleans read as integers (non-zero is true) and are
// written as "1" and "0". Texts are read with at most 255 characters. Each write reports
// whether the profile call succeeded.
class TIniFile {
public:
    explicit TIniFile(const std::string& fileName) : fileName_(fileName) {}
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    long ReadInteger(const std::string& section, const std::string& key, long defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, long value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);

    // 'StrToIntDef()' - the integer rule above, for one text.
    static long StrToIntDef(const std::string& text, long defaultValue);

private:
    std::string fileName_;
};

}  // namespace vcl

// The settings-file rules of the two window programs: the file found, 16-bit integers, 255-character texts.
#include "shared/settings_values.h"

#include "shared/search_path.h"

// 'OpenSettingsFile()' - FindOnSearchPath, then a settings-file object on its answer.
bool OpenSettingsFile(const std::string& fileName, std::string& path, std::unique_ptr<vcl::TIniFile>& file)
{
    path = FindOnSearchPath(fileName);
    file = std::make_unique<vcl::TIniFile>(path);
    return !path.empty();
}

// 'Low16()' - keeps bits 0 to 15 and reads them as a signed number.
std::int16_t Low16(long value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// 'ReadInteger16()' - the settings-file class reads the number; its low 16 bits are the value.
std::int16_t ReadInteger16(const vcl::TIniFile& ini, const std::string& section, const std::string& key,
                           std::int16_t defaultValue)
{
    return Low16(ini.ReadInteger(section, key, defaultValue));
}

// 'CountedText()' - the first 255 characters of the text.
std::string CountedText(const std::string& text)
{
    return text.substr(0, kTextMax);
}

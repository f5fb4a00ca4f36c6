// The settings-file rules of the two window programs: the file is found on the search path,
// integer settings are held in 16 bits and texts in at most 255 characters, on top of the
// settings-file class's number reading.
#pragma once

#include "platform/vcl/inifiles.h"
#include "shared/counted_text.h"

#include <cstdint>
#include <memory>
#include <string>

// 'OpenSettingsFile()' - finds the settings file of that name on the search path into path ("" when
// none is found) and opens file on it (also on ""). False when no settings file was found.
bool OpenSettingsFile(const std::string& fileName, std::string& path, std::unique_ptr<vcl::TIniFile>& file);

// 'Low16()' - the low 16 bits of a number, as a signed 16-bit value (70000 gives 4464).
std::int16_t Low16(long value);

// 'ReadInteger16()' - an integer key read as decimal, or hexadecimal after "$" or "0x" in any
// letter case; a missing key, an empty value or one that is not a number gives the default;
// the low 16 bits are kept.
std::int16_t ReadInteger16(const vcl::TIniFile& ini, const std::string& section, const std::string& key,
                           std::int16_t defaultValue);

// 'CountedText()' - a text cut to the 255 characters of a counted text (a text setting, a name).
std::string CountedText(const std::string& text);

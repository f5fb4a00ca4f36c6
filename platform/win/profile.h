// Private-profile and WIN.INI profile calls with Windows' lexical rules and results.
//
// Section and key names are compared without regard to letter case, blanks around key and value
// are trimmed, lines starting with ';' are comments, the first of duplicate keys wins. A write
// replaces the key in place or appends it to its section (creating section and file as needed),
// keeps every other line as it stood (CR LF line ends of a hand-edited file included), and
// reports failure (0) when the file cannot be written. A null key lists the section's keys, a
// null section the file's sections, each zero-terminated with a second zero at the end; a null
// value deletes the key, a null key in a write deletes the section.
//
// File names without a directory part live in the Windows directory (C:\WINDOWS), as in Windows.
// WIN.INI is C:\WINDOWS\WIN.INI; its section "devices" also lists every printer of the host's
// print system (see printing.h) after the entries written in the file. GetProfileString and
// GetProfileInt keep WIN.INI's lines between calls and read the file again only when it or
// its folder has changed.
#pragma once

#include "platform/win/types.h"

#include <string>

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                            int size, LPCSTR fileName);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

namespace win {
// 'WinIniPath()' - host path of WIN.INI.
std::string WinIniPath();
}  // namespace win

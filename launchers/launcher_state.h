// The values a launcher holds for its one run, shared by the frame and its steps. Its texts
// (names, paths, log lines) are counted texts of at most kTextMax characters.
#pragma once

#include "shared/counted_text.h"

#include <cstdint>
#include <string>

extern std::string LauncherSettingsPath;   // full path of the settings file, or ""
extern std::string LauncherLogPath;        // path of the launcher's log
extern std::int16_t SpacesByTab;           // 0 to 20: blanks written for each TAB (0 keeps it)
extern std::int16_t ConvertLf;             // 1: each LF becomes CR LF; 0: unchanged
extern std::string PrintFile;              // word 1: full path of the file to print
extern std::string PrinterName;            // word 2, each '$' turned into a blank
extern std::string PortName;               // word 3
extern std::string LaunchOptions;          // word 4, or ""

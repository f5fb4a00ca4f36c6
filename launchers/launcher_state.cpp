// The values a launcher holds for its one run.
#include "launchers/launcher_state.h"

std::string LauncherSettingsPath;
std::string LauncherLogPath;
std::int16_t SpacesByTab = 5;
std::int16_t ConvertLf = 1;
std::string PrintFile;
std::string PrinterName;
std::string PortName;
std::string LaunchOptions;

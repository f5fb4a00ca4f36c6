// The end of a launch: EndLauncher unwinds to LauncherMain with the exit code.
#include "launchers/launcher_end.h"

void EndLauncher(int exitCode) { throw LauncherEnd{exitCode}; }

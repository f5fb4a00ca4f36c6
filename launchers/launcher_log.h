// The launcher's log: at most one line per run, each flushed at once; a failure ends the launcher.
#pragma once

#include <string>

// 'OpenLauncherLog()' - opens the log at LauncherLogPath for appending, creating it when it
// does not exist (an empty path logs to the standard output).
void OpenLauncherLog();

// 'WriteLauncherLog()' - writes the line (cut to 255 characters) with CR LF and flushes it.
void WriteLauncherLog(const std::string& line);

// 'CloseLauncherLog()' - closes the log when it is open.
void CloseLauncherLog();

// Each of the three reports a failed operation to the user and ends the launcher with exit
// code 1 (through EndLauncher).

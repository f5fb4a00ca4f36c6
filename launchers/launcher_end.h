// The end of a launch: the launcher's exit codes and the one way a step ends the launch early.
#pragma once

constexpr int kExitDone = 0;      // the job was handed on (or there was nothing left to do)
constexpr int kExitRefused = 1;   // the command line, the file or the log refused the job

// 'LauncherEnd' - how EndLauncher unwinds to LauncherMain, with the exit code.
struct LauncherEnd {
    int exitCode;
};

// 'EndLauncher()' - ends the launch at once with the exit code (LauncherMain returns it).
[[noreturn]] void EndLauncher(int exitCode);

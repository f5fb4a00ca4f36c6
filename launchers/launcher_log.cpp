// The launcher's log: at most one line per run, each flushed at once; a failure ends the launcher.
#include "launchers/launcher_log.h"

#include "launchers/launcher_end.h"
#include "launchers/launcher_state.h"
#include "platform/win/append_file.h"
#include "platform/win/paths.h"
#include "shared/text_bytes.h"

#include <iostream>

namespace {

// The open log, or -1.
int logHandle = -1;

// 'LogFailure()' - reports the failed file operation and ends the launcher.
[[noreturn]] void LogFailure(const char* operation, int error)
{
    logHandle = -1;
    std::cerr << win::ProgramFileName() << ": Error " << error << " " << operation << " the log file "
              << LauncherLogPath << "." << std::endl;
    EndLauncher(kExitRefused);
}

}  // namespace

void OpenLauncherLog()
{
    int error = 0;
    logHandle = win::OpenAppendFile(LauncherLogPath, error);
    if (logHandle < 0)
        LogFailure("opening", error);
}

void WriteLauncherLog(const std::string& line)
{
    if (logHandle < 0)
        return;
    // One write per line, so that launchers sharing the log never split or lose each other's lines.
    std::string text = line.substr(0, kTextMax) + kCrLf;
    int error = 0;
    if (!win::AppendToFile(logHandle, text, error))
        LogFailure("writing", error);
}

void CloseLauncherLog()
{
    if (logHandle < 0)
        return;
    int handle = logHandle;
    logHandle = -1;
    int error = 0;
    if (!win::CloseAppendFile(handle, error))
        LogFailure("closing", error);
}

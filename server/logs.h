// The server's log and trace files (tarnwick.log and debug.log in the spool directory), the
// status line, and the date and time texts of log lines.
#pragma once

#include "platform/win/types.h"

#include <functional>
#include <string>
#include <string_view>

constexpr char kLogFileName[] = "tarnwick.log";
constexpr char kDebugFileName[] = "debug.log";

// 'TextFile' - a buffered text file of CR LF lines. Every failure throws vcl::EInOutError.
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // 'Rewrite()' - creates the file, or empties it when it exists, and opens it for writing.
    void Rewrite(const std::string& path);
    // 'Append()' - opens the file for writing at its end, creating it when it does not exist.
    void Append(const std::string& path);
    // 'Write()' - bytes as they are; 'WriteLine()' - text and CR LF.
    void Write(std::string_view bytes);
    void WriteLine(std::string_view text);
    // 'Flush()' - the buffered bytes to the disk.
    void Flush();
    // 'Close()' - flushes and closes; the file counts as closed even when that fails.
    void Close();
    bool IsOpen() const { return handle_ != HFILE_ERROR; }

private:
    static constexpr int kBufferSize = 1024;   // bytes collected before a write to the disk
    HFILE handle_ = HFILE_ERROR;
    char buffer_[kBufferSize] = {};
    int used_ = 0;
};

extern TextFile ConnectionLog;   // tarnwick.log, open while UseLogFile is on
extern TextFile DebugFile;       // debug.log, open while DebugLevel is 1 or 2
extern std::string LogPath;      // SpoolDir + "\tarnwick.log"
extern std::string DebugPath;    // SpoolDir + "\debug.log"

// 'OpenLog()' - opens ConnectionLog on LogPath: appended to when it exists, else created.
void OpenLog();

// 'OpenDebugFile()' - creates or empties DebugFile on DebugPath.
void OpenDebugFile();

// 'Trace()' - when DebugLevel is 1 or 2, the line goes to DebugFile (not flushed).
void Trace(std::string_view line);

// 'Log()' - when UseLogFile is on, the line goes to ConnectionLog (not flushed). A log that
// is not open yet (logging was turned on after the start) is opened first.
void Log(std::string_view line);

// 'FlushLog()', 'FlushTrace()' - flush the open file; nothing when it is not open.
void FlushLog();
void FlushTrace();

// 'SetStatus()' - sets the status line (the main window's header, through the hook).
void SetStatus(const std::string& text);

// 'SetStatusHook()' - where the status line goes; the main window sets it, tests may too.
void SetStatusHook(std::function<void(const std::string&)> hook);

// 'StatusText()' - the latest status line, also without a window.
const std::string& StatusText();

// 'DateText()', 'TimeText()' - now, in the short date and long time formats of the Windows
// locale (WIN.INI section intl).
std::string DateText();
std::string TimeText();

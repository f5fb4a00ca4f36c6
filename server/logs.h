// The server's log and trace files (tarnwick.log and debug.log in the spool directory), the
// status line, and the date and time texts of log lines.
#pragma once

#include "platform/win/types.h"

#include <functional>
#include <string>
#include <string_view>

constexpr char kLogFileName[] = "tarnwick.log";
constexpr char kDebugFileName[] = "debug.log";

// 'TextFile' - a buffered text file of CR LF lines. Opening throws vcl::EInOutError; writing
// never does: lines the disk refuses (a full disk) are held back, up to a limit, and the file is
// opened again and written from its last good end at the next flush, so one failed write never
// stops the program's work and the file takes lines again once there is room.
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
    // 'Write()' - bytes as they are; 'WriteLine()' - text and CR LF. A line that finds no room
    // among the held-back lines is dropped whole. Throws only when the file is not open.
    void Write(std::string_view bytes);
    void WriteLine(std::string_view text);
    // 'Flush()' - the buffered bytes to the disk; false when the disk refused them (they stay
    // held back for the next flush).
    bool Flush();
    // 'Close()' - flushes and closes; the file counts as closed even when that fails, which
    // throws vcl::EInOutError.
    void Close();
    bool IsOpen() const { return open_; }

private:
    // 'Reopen()' - after a refused write: opens the file again at its last good end.
    bool Reopen();
    // 'Room()' - bytes that may still be collected: the held-back limit once the disk refuses.
    int Room() const;

    static constexpr int kBufferSize = 1024;     // bytes collected before a write to the disk
    static constexpr int kHeldBackMax = 16384;   // bytes kept while the disk refuses them
    HFILE handle_ = HFILE_ERROR;                 // HFILE_ERROR while a refused write awaits its retry
    bool open_ = false;                          // opened and not yet closed
    std::string path_;                           // where the file is opened again
    long goodEnd_ = 0;                           // the file's length after its last good write
    char buffer_[kHeldBackMax] = {};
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

// 'Trace()' - when DebugLevel is 1 or 2, the line goes to DebugFile (not flushed). Never throws.
void Trace(std::string_view line);

// 'Log()' - when UseLogFile is on, the line goes to ConnectionLog (not flushed). A log that
// is not open yet (logging was turned on after the start) is opened first; a log that cannot
// be opened drops the line and is tried again at the next one. Never throws.
void Log(std::string_view line);

// 'FlushLog()', 'FlushTrace()' - flush the open file; nothing when it is not open. A disk
// that refuses the lines keeps them held back for the next flush; neither throws.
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

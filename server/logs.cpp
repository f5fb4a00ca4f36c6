// The server's log and trace files, the status line, and the date and time texts of log lines.
#include "server/logs.h"

#include "platform/vcl/sysutils.h"
#include "platform/win/clock.h"
#include "platform/win/dos_errors.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "server/settings.h"
#include "shared/text_bytes.h"

#include <cstring>
#include <ctime>
#include <utility>

TextFile ConnectionLog;
TextFile DebugFile;
std::string LogPath;
std::string DebugPath;

namespace {

// The I/O error of a write that did not reach the disk (the run-time library's number; the
// DOS error numbers of the other failures are the platform's).
constexpr int kDiskWriteError = 101;
using win::kAccessDenied;
using win::kInvalidHandle;
using win::kPathNotFound;

// Locale keys of WIN.INI and their defaults (a US installation).
constexpr char kIntlSection[] = "intl";
constexpr char kDefaultShortDate[] = "M/d/yy";
constexpr char kDefaultTimeSeparator[] = ":";
constexpr char kDefaultMorning[] = "AM";
constexpr char kDefaultEvening[] = "PM";
constexpr int kProfileTextSize = 80;

std::string gStatusText;
std::function<void(const std::string&)> gStatusHook;

// 'OpenFailure()' - the error of a file that could not be opened or created.
[[noreturn]] void OpenFailure(const std::string& path)
{
    std::string::size_type cut = path.find_last_of("\\/:");
    std::string directory = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    throw vcl::EInOutError(win::DirectoryExists(directory) ? kAccessDenied : kPathNotFound);
}

// 'IntlText()' - one locale key of WIN.INI.
std::string IntlText(const char* key, const char* defaultValue)
{
    char value[kProfileTextSize];
    GetProfileString(kIntlSection, key, defaultValue, value, kProfileTextSize);
    return value;
}

// 'LocalNow()' - the local date and time, broken down.
std::tm LocalNow()
{
    return win::LocalNow().fields;
}

// 'TwoDigits()' - a number with a leading zero below 10.
std::string TwoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

TextFile::~TextFile()
{
    if (handle_ != HFILE_ERROR)
        _lclose(handle_);
}

void TextFile::Rewrite(const std::string& path)
{
    if (IsOpen())
        Close();
    handle_ = _lcreat(path.c_str(), ATTR_NORMAL);
    if (handle_ == HFILE_ERROR)
        OpenFailure(path);
    open_ = true;
    path_ = path;
    goodEnd_ = 0;
    used_ = 0;
}

void TextFile::Append(const std::string& path)
{
    if (IsOpen())
        Close();
    if (!win::FileExists(path)) {
        Rewrite(path);
        return;
    }
    HFILE handle = _lopen(path.c_str(), OF_WRITE);
    if (handle == HFILE_ERROR)
        OpenFailure(path);
    LONG end = _llseek(handle, 0, FILE_END);
    if (end == HFILE_ERROR) {
        _lclose(handle);
        throw vcl::EInOutError(kAccessDenied);
    }
    handle_ = handle;
    open_ = true;
    path_ = path;
    goodEnd_ = end;
    used_ = 0;
}

int TextFile::Room() const
{
    return (handle_ != HFILE_ERROR ? kBufferSize : kHeldBackMax) - used_;
}

void TextFile::Write(std::string_view bytes)
{
    if (!IsOpen())
        throw vcl::EInOutError(kInvalidHandle);
    while (!bytes.empty()) {
        // A full buffer goes to the disk; when the disk refuses and no room is left among the
        // held-back bytes, the rest is dropped.
        if (Room() <= 0 && !Flush() && Room() <= 0)
            return;
        int take = bytes.size() < static_cast<size_t>(Room()) ? static_cast<int>(bytes.size()) : Room();
        std::memcpy(buffer_ + used_, bytes.data(), static_cast<size_t>(take));
        used_ += take;
        bytes.remove_prefix(static_cast<size_t>(take));
    }
}

void TextFile::WriteLine(std::string_view text)
{
    // While the disk refuses, a line is held back whole or not at all.
    size_t whole = text.size() + kCrLfLength;
    if (IsOpen() && handle_ == HFILE_ERROR && whole > static_cast<size_t>(Room()) && !Flush())
        return;
    Write(text);
    Write(std::string_view(kCrLf, kCrLfLength));
}

bool TextFile::Reopen()
{
    HFILE handle = win::FileExists(path_) ? _lopen(path_.c_str(), OF_WRITE) : _lcreat(path_.c_str(), ATTR_NORMAL);
    if (handle == HFILE_ERROR)
        return false;

    // What a refused write left beyond the last good end is cut off, so that the held-back
    // bytes follow the last whole line.
    LONG end = _llseek(handle, 0, FILE_END);
    if (end != HFILE_ERROR && end > goodEnd_) {
        end = _llseek(handle, goodEnd_, FILE_BEGIN);
        if (end != HFILE_ERROR && _lwrite(handle, buffer_, 0) != 0)
            end = HFILE_ERROR;
    }
    if (end == HFILE_ERROR) {
        _lclose(handle);
        return false;
    }
    handle_ = handle;
    goodEnd_ = end;
    return true;
}

bool TextFile::Flush()
{
    if (!IsOpen() || used_ == 0)
        return true;
    if (handle_ == HFILE_ERROR && !Reopen())
        return false;

    // The seek puts the bytes that the file calls may still hold onto the disk as well. A
    // handle that failed once fails for good, so it is given up and the file opened again at
    // the next flush.
    LONG end = HFILE_ERROR;
    if (_lwrite(handle_, buffer_, static_cast<UINT>(used_)) == static_cast<UINT>(used_))
        end = _llseek(handle_, 0, FILE_CURRENT);
    if (end == HFILE_ERROR) {
        _lclose(std::exchange(handle_, HFILE_ERROR));
        return false;
    }
    goodEnd_ = end;
    used_ = 0;
    return true;
}

void TextFile::Close()
{
    if (!IsOpen())
        return;
    bool written = Flush();
    open_ = false;
    used_ = 0;
    bool closed = handle_ == HFILE_ERROR || _lclose(handle_) != HFILE_ERROR;
    handle_ = HFILE_ERROR;
    if (!written || !closed)
        throw vcl::EInOutError(kDiskWriteError);
}

void OpenLog()
{
    ConnectionLog.Append(LogPath);
}

void OpenDebugFile()
{
    DebugFile.Rewrite(DebugPath);
}

void Trace(std::string_view line)
{
    if ((DebugLevel == 1 || DebugLevel == 2) && DebugFile.IsOpen())
        DebugFile.WriteLine(line);
}

void Log(std::string_view line)
{
    if (!UseLogFile)
        return;
    if (!ConnectionLog.IsOpen()) {
        if (LogPath.empty())
            return;   // the start-up ended before it named the log
        try {
            OpenLog();
        } catch (const std::exception&) {
            return;   // no log to be had now: the line is dropped, the next one tries again
        }
    }
    ConnectionLog.WriteLine(line);
}

void FlushLog()
{
    ConnectionLog.Flush();
}

void FlushTrace()
{
    DebugFile.Flush();
}

void SetStatus(const std::string& text)
{
    gStatusText = text;
    if (gStatusHook)
        gStatusHook(text);
}

void SetStatusHook(std::function<void(const std::string&)> hook)
{
    gStatusHook = std::move(hook);
}

const std::string& StatusText()
{
    return gStatusText;
}

std::string DateText()
{
    std::tm now = LocalNow();
    std::string pattern = IntlText("sShortDate", kDefaultShortDate);
    std::string text;
    for (size_t i = 0; i < pattern.size();) {
        char letter = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter)
            ++run;
        switch (letter) {
        case 'd': case 'D':
            text += run >= 2 ? TwoDigits(now.tm_mday) : std::to_string(now.tm_mday);
            break;
        case 'M': case 'm':
            text += run >= 2 ? TwoDigits(now.tm_mon + 1) : std::to_string(now.tm_mon + 1);
            break;
        case 'y': case 'Y':
            text += run >= 3 ? std::to_string(now.tm_year + 1900) : TwoDigits((now.tm_year + 1900) % 100);
            break;
        default:
            text.append(run, letter);
        }
        i += run;
    }
    return text;
}

std::string TimeText()
{
    std::tm now = LocalNow();
    bool twentyFourHours = GetProfileInt(kIntlSection, "iTime", 0) != 0;
    bool leadingZero = GetProfileInt(kIntlSection, "iTLZero", 0) != 0;
    std::string separator = IntlText("sTime", kDefaultTimeSeparator);
    int hour = now.tm_hour;
    if (!twentyFourHours) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    std::string text = leadingZero ? TwoDigits(hour) : std::to_string(hour);
    text += separator + TwoDigits(now.tm_min) + separator + TwoDigits(now.tm_sec);
    if (!twentyFourHours)
        text += " " + (now.tm_hour < 12 ? IntlText("s1159", kDefaultMorning) : IntlText("s2359", kDefaultEvening));
    return text;
}

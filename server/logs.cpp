// The server's log and trace files, the status line, and the date and time texts of log lines.
#include "server/logs.h"

#include "platform/vcl/sysutils.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "server/settings.h"

#include <cstring>
#include <ctime>
#include <utility>

TextFile ConnectionLog;
TextFile DebugFile;
std::string LogPath;
std::string DebugPath;

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kLineEndLength = 2;

// DOS error numbers of failed file operations.
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kDiskWriteError = 101;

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
    std::time_t now = std::time(nullptr);
    return *std::localtime(&now);
}

// 'TwoDigits()' - a number with a leading zero below 10.
std::string TwoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

TextFile::~TextFile()
{
    if (IsOpen())
        _lclose(handle_);
}

void TextFile::Rewrite(const std::string& path)
{
    if (IsOpen())
        Close();
    handle_ = _lcreat(path.c_str(), ATTR_NORMAL);
    if (handle_ == HFILE_ERROR)
        OpenFailure(path);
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
    handle_ = _lopen(path.c_str(), OF_WRITE);
    if (handle_ == HFILE_ERROR)
        OpenFailure(path);
    used_ = 0;
    if (_llseek(handle_, 0, FILE_END) == HFILE_ERROR) {
        Close();
        throw vcl::EInOutError(kAccessDenied);
    }
}

void TextFile::Write(std::string_view bytes)
{
    if (!IsOpen())
        throw vcl::EInOutError(kInvalidHandle);
    while (!bytes.empty()) {
        if (used_ == kBufferSize)
            Flush();
        int room = kBufferSize - used_;
        int take = bytes.size() < static_cast<size_t>(room) ? static_cast<int>(bytes.size()) : room;
        std::memcpy(buffer_ + used_, bytes.data(), static_cast<size_t>(take));
        used_ += take;
        bytes.remove_prefix(static_cast<size_t>(take));
    }
}

void TextFile::WriteLine(std::string_view text)
{
    Write(text);
    Write(std::string_view(kLineEnd, kLineEndLength));
}

void TextFile::Flush()
{
    if (!IsOpen() || used_ == 0)
        return;
    int pending = used_;
    used_ = 0;
    // The seek puts the bytes that the file calls may still hold onto the disk as well.
    if (_lwrite(handle_, buffer_, static_cast<UINT>(pending)) != static_cast<UINT>(pending) ||
        _llseek(handle_, 0, FILE_CURRENT) == HFILE_ERROR)
        throw vcl::EInOutError(kDiskWriteError);
}

void TextFile::Close()
{
    if (!IsOpen())
        return;
    HFILE handle = std::exchange(handle_, HFILE_ERROR);
    int pending = std::exchange(used_, 0);
    bool written = pending == 0 ||
                   _lwrite(handle, buffer_, static_cast<UINT>(pending)) == static_cast<UINT>(pending);
    bool closed = _lclose(handle) != HFILE_ERROR;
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
        OpenLog();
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

// Private-profile and WIN.INI profile calls on host text files, with Windows' lexical rules.
#include "platform/win/profile.h"

#include "platform/win/devices.h"
#include "platform/win/paths.h"
#include "platform/win/text_case.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kWinIniPath[] = "C:\\WINDOWS\\WIN.INI";
constexpr char kWindowsDirectoryPrefix[] = "C:\\WINDOWS\\";
constexpr char kDevicesSection[] = "devices";     // WIN.INI's printers, with the print system's
constexpr char kCommentStart = ';';
constexpr char kWindowsLineEnd[] = "\r\n";        // line end of a file the calls create
constexpr mode_t kNewFileMode = 0666;             // less the umask

// One line of a profile file as read: its text without the line end, and the line end.
struct ProfileLine {
    std::string text;
    std::string end;   // "\n", "\r\n" or "" for a last line without one
};

// 'Trim()' - the text without blanks and tabs at both ends.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// 'SectionName()' - the name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    std::size_t close = line.find(']');
    if (close != std::string_view::npos) line = line.substr(0, close);
    return Trim(line);
}

// 'KeyAndValue()' - the trimmed key and value of a "key=value" line; false for comments and
// lines without '='.
bool KeyAndValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == kCommentStart || trimmed.front() == '[') return false;
    std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) return false;
    key = Trim(trimmed.substr(0, equals));
    value = Trim(trimmed.substr(equals + 1));
    return true;
}

// 'ProfileHostPath()' - the host file of a profile file name: a bare name lies in the Windows
// directory; "" when there is no file to use.
std::string ProfileHostPath(LPCSTR fileName)
{
    if (!fileName || !*fileName) return "";
    std::string_view name = fileName;
    bool bare = name.find_first_of("\\/:") == std::string_view::npos;
    return win::HostPath(bare ? kWindowsDirectoryPrefix + std::string(name) : std::string(name));
}

// 'ReadLines()' - the lines of the file (none when it cannot be read).
std::vector<ProfileLine> ReadLines(const std::string& hostPath)
{
    std::vector<ProfileLine> lines;
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) return lines;
    std::stringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t newline = text.find('\n', at);
        ProfileLine line;
        if (newline == std::string::npos) {
            line.text = text.substr(at);
            at = text.size();
        } else {
            line.text = text.substr(at, newline - at);
            line.end = "\n";
            at = newline + 1;
        }
        if (!line.end.empty() && !line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            line.end = "\r\n";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// 'IsWinIni()' - whether the host path is WIN.INI's.
bool IsWinIni(const std::string& hostPath)
{
    return hostPath == win::WinIniPath() || win::SameFile(hostPath, win::WinIniPath());
}

// One section's keys and values in file order, the first of duplicate keys only.
using Entries = std::vector<std::pair<std::string, std::string>>;

// 'SectionEntries()' - the keys and values of the first section of that name; false when the
// file has no such section.
bool SectionEntries(const std::vector<ProfileLine>& lines, std::string_view section, Entries& entries)
{
    bool found = false;
    bool inside = false;
    for (const ProfileLine& line : lines) {
        if (auto name = SectionName(line.text)) {
            if (inside) break;
            inside = win::SameTextAZ(*name, section);
            found = found || inside;
            continue;
        }
        std::string_view key, value;
        if (!inside || !KeyAndValue(line.text, key, value)) continue;
        bool duplicate = false;
        for (const auto& entry : entries) duplicate = duplicate || win::SameTextAZ(entry.first, key);
        if (!duplicate) entries.emplace_back(std::string(key), std::string(value));
    }
    return found;
}

// 'AddPrintSystemDevices()' - the print system's printers after the file's own [devices] entries.
void AddPrintSystemDevices(Entries& entries)
{
    for (const win::DeviceEntry& device : win::PrintSystemDevices()) {
        bool written = false;
        for (const auto& entry : entries) written = written || win::SameTextAZ(entry.first, device.name);
        if (!written) entries.emplace_back(device.name, device.value);
    }
}

// 'CopyList()' - copies names, each zero-terminated, with a second zero at the end; a list that
// does not fit is cut and the result is size - 2, as in Windows.
int CopyList(const std::vector<std::string>& names, LPSTR buffer, int size)
{
    if (size < 2) {
        if (size == 1) buffer[0] = '\0';
        return 0;
    }
    int at = 0;
    for (const std::string& name : names) {
        int room = size - 1 - at;   // keeps one byte for the final zero
        if (static_cast<int>(name.size()) + 1 > room) {
            if (room > 0) {
                std::memcpy(buffer + at, name.data(), static_cast<std::size_t>(room - 1));
                buffer[size - 2] = '\0';
            }
            buffer[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buffer + at, name.data(), name.size());
        at += static_cast<int>(name.size());
        buffer[at++] = '\0';
    }
    buffer[at] = '\0';
    return at;
}

// 'CopyValue()' - copies a value cut to size - 1 characters and zero-terminated; its length.
int CopyValue(std::string_view value, LPSTR buffer, int size)
{
    if (size <= 0) return 0;
    int length = std::min(static_cast<int>(value.size()), size - 1);
    std::memcpy(buffer, value.data(), static_cast<std::size_t>(length));
    buffer[length] = '\0';
    return length;
}

// 'LookUp()' - the lookup of GetPrivateProfileString in the lines of one file; the section
// "devices" of WIN.INI also lists the print system's printers.
int LookUp(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size,
           const std::vector<ProfileLine>& lines, bool winIni)
{
    if (!buffer || size <= 0) return 0;
    bool devices = section && win::SameTextAZ(section, kDevicesSection) && winIni;

    // A null section lists the file's sections.
    if (!section) {
        std::vector<std::string> names;
        for (const ProfileLine& line : lines) {
            auto name = SectionName(line.text);
            if (!name) continue;
            bool seen = false;
            for (const auto& n : names) seen = seen || win::SameTextAZ(n, *name);
            if (!seen) names.emplace_back(*name);
        }
        return CopyList(names, buffer, size);
    }

    Entries entries;
    SectionEntries(lines, section, entries);
    if (devices) AddPrintSystemDevices(entries);

    // A null key lists the section's keys.
    if (!key) {
        std::vector<std::string> names;
        for (const auto& entry : entries) names.push_back(entry.first);
        return CopyList(names, buffer, size);
    }
    for (const auto& entry : entries)
        if (win::SameTextAZ(entry.first, key)) return CopyValue(entry.second, buffer, size);

    // Not found: the default, without its trailing blanks.
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ') fallback.remove_suffix(1);
    return CopyValue(fallback, buffer, size);
}

// 'ParseProfileInt()' - the leading decimal number of a value (an optional sign, then digits);
// 0 when there is none.
UINT ParseProfileInt(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    long long value = 0;
    constexpr long long kLimit = 0x80000000LL;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        value = std::min(value * 10 + (text[at++] - '0'), kLimit);
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
    return static_cast<UINT>(static_cast<int>(value));
}

// 'ReadProfile()' - the lookup of GetPrivateProfileString on one host file.
int ReadProfile(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size,
                const std::string& hostPath)
{
    if (!buffer || size <= 0) return 0;
    std::vector<ProfileLine> lines = hostPath.empty() ? std::vector<ProfileLine>() : ReadLines(hostPath);
    return LookUp(section, key, defaultValue, buffer, size, lines, !hostPath.empty() && IsWinIni(hostPath));
}

// What the WIN.INI calls keep of WIN.INI: read once, and again only after the file or its
// folder changed (a server writes a date and a time into every log line, each reading several
// locale keys). The system reports every change of the folder's entries and of the file to a
// notification queue at the moment it is made, so one read of that queue per call tells whether
// the kept lines are still the file's. Without such a queue the file is read at every call.
constexpr uint32_t kChangeEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::size_t kEventBufferSize = 4096;   // notifications taken from the queue at a time

// 'WinIniKept' - WIN.INI as last read, and the queue that reports changes since.
struct WinIniKept {
    std::mutex lock;
    bool valid = false;
    std::string driveRoot;    // drive C:'s root when it was read
    std::string hostPath;
    std::shared_ptr<const std::vector<ProfileLine>> lines;
    int queue = -1;           // the change notifications (inotify), made on first use
    bool noQueue = false;     // the system gave none: nothing is kept
    std::vector<int> watches; // the folder's and the file's

    // 'Changed()' - whether anything was reported since the last look (the queue is emptied).
    bool Changed()
    {
        char events[kEventBufferSize];
        bool changed = false;
        while (read(queue, events, sizeof events) > 0)
            changed = true;
        return changed;
    }

    // 'Watch()' - from now on, changes of the folder and the file are reported; false when the
    // system cannot watch them.
    bool Watch(const std::string& folder, const std::string& file)
    {
        if (noQueue) return false;
        if (queue < 0) queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (queue < 0) {
            noQueue = true;
            return false;
        }
        for (int watch : watches) inotify_rm_watch(queue, watch);
        watches.clear();
        int folderWatch = inotify_add_watch(queue, folder.c_str(), kChangeEvents);
        if (folderWatch < 0) return false;
        watches.push_back(folderWatch);
        int fileWatch = inotify_add_watch(queue, file.c_str(), kChangeEvents);   // also a link's target
        if (fileWatch >= 0 && fileWatch != folderWatch) watches.push_back(fileWatch);
        Changed();   // what was reported before this reading is in the lines read next
        return true;
    }
};

// 'Kept()' - the one record.
WinIniKept& Kept()
{
    static WinIniKept kept;
    return kept;
}

// 'FolderOf()' - the host folder of a host path.
std::string FolderOf(const std::string& hostPath)
{
    std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// 'WinIniLines()' - WIN.INI's lines and host path: those kept while nothing changed, else read
// anew.
std::shared_ptr<const std::vector<ProfileLine>> WinIniLines(std::string& hostPath)
{
    WinIniKept& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    const std::string driveRoot = win::DriveRoot('C');
    if (kept.valid && kept.driveRoot == driveRoot && !kept.Changed()) {
        hostPath = kept.hostPath;
        return kept.lines;
    }

    // Read anew, watched from before the reading on.
    kept.valid = false;
    kept.lines.reset();
    hostPath = win::WinIniPath();
    const bool watched = !hostPath.empty() && kept.Watch(FolderOf(hostPath), hostPath);
    auto lines = std::make_shared<const std::vector<ProfileLine>>(
        hostPath.empty() ? std::vector<ProfileLine>() : ReadLines(hostPath));
    if (watched) {
        kept.valid = true;
        kept.driveRoot = driveRoot;
        kept.hostPath = hostPath;
        kept.lines = lines;
    }
    return lines;
}

// 'ForgetWinIni()' - the next WIN.INI call reads the file again.
void ForgetWinIni()
{
    WinIniKept& kept = Kept();
    std::lock_guard<std::mutex> hold(kept.lock);
    kept.valid = false;
    kept.lines.reset();
}

// 'IntOrDefault()' - a value read as a number: the default when it is empty.
UINT IntOrDefault(const char* value, int length, int defaultValue)
{
    if (length == 0) return static_cast<UINT>(defaultValue);
    return ParseProfileInt(std::string_view(value, static_cast<std::size_t>(length)));
}


// 'LineEndOf()' - the line end a file uses (that of its first line), CR LF for a new file.
std::string LineEndOf(const std::vector<ProfileLine>& lines)
{
    for (const ProfileLine& line : lines)
        if (!line.end.empty()) return line.end;
    return kWindowsLineEnd;
}

// 'WriteAll()' - writes every byte to the descriptor; false when that fails.
bool WriteAll(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// 'WriteInPlace()' - overwrites the file itself with the content.
bool WriteInPlace(const std::string& hostPath, const std::string& content)
{
    int fd = open(hostPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    bool written = WriteAll(fd, content);
    return (close(fd) == 0) && written;
}

// 'WriteLines()' - writes the lines into the file through a temporary file beside it, so that a
// failed write leaves the file as it was; false when the file cannot be written.
bool WriteLines(const std::string& hostPath, const std::vector<ProfileLine>& lines)
{
    std::string content;
    for (const ProfileLine& line : lines) content += line.text + line.end;

    struct stat info;
    bool exists = stat(hostPath.c_str(), &info) == 0;
    if (exists && (info.st_mode & 0222) == 0) return false;   // read-only
    if (exists && !S_ISREG(info.st_mode)) return false;

    std::string temp = hostPath + ".XXXXXX";
    int fd = mkstemp(temp.data());
    // A folder we may not add to: the file itself is rewritten. Any other failure (a full disk)
    // leaves the file as it was.
    if (fd < 0) return exists && (errno == EACCES || errno == EPERM) && WriteInPlace(hostPath, content);
    mode_t mode = exists ? (info.st_mode & 07777) : kNewFileMode;
    if (!exists) {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    bool written = fchmod(fd, mode) == 0 && WriteAll(fd, content);
    written = written && fsync(fd) == 0;
    written = (close(fd) == 0) && written;
    written = written && rename(temp.c_str(), hostPath.c_str()) == 0;
    if (!written) unlink(temp.c_str());
    return written;
}

// 'WriteProfile()' - the change of WritePrivateProfileString on one host file.
BOOL WriteProfile(LPCSTR section, LPCSTR key, LPCSTR value, const std::string& hostPath)
{
    ForgetWinIni();   // whichever file it is: writes are rare, and WIN.INI has many names
    if (!section || hostPath.empty()) return FALSE_;
    std::vector<ProfileLine> lines = ReadLines(hostPath);
    std::string lineEnd = LineEndOf(lines);

    // Find the first section of that name: its header line and the end of its lines.
    std::size_t header = lines.size();
    std::size_t sectionEnd = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i].text);
        if (!name) continue;
        if (header == lines.size()) {
            if (win::SameTextAZ(*name, section)) header = i;
        } else {
            sectionEnd = i;
            break;
        }
    }
    bool haveSection = header < lines.size();

    // A null key deletes the whole section.
    if (!key) {
        if (!haveSection) return TRUE_;
        lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(sectionEnd));
        return WriteLines(hostPath, lines) ? TRUE_ : FALSE_;
    }

    // Replace the key in place; a null value deletes it.
    if (haveSection) {
        std::size_t lastEntry = header;
        for (std::size_t i = header + 1; i < sectionEnd; ++i) {
            std::string_view lineKey, lineValue;
            if (!KeyAndValue(lines[i].text, lineKey, lineValue)) {
                if (!Trim(lines[i].text).empty()) lastEntry = i;
                continue;
            }
            if (!win::SameTextAZ(lineKey, key)) {
                lastEntry = i;
                continue;
            }
            if (!value) {
                lines.erase(lines.begin() + static_cast<long>(i));
            } else {
                lines[i].text = std::string(lineKey) + "=" + value;
            }
            return WriteLines(hostPath, lines) ? TRUE_ : FALSE_;
        }
        if (!value) return TRUE_;
        // Not there: the key goes after the section's last entry.
        if (lines[lastEntry].end.empty()) lines[lastEntry].end = lineEnd;
        lines.insert(lines.begin() + static_cast<long>(lastEntry) + 1,
                     ProfileLine{std::string(key) + "=" + value, lineEnd});
        return WriteLines(hostPath, lines) ? TRUE_ : FALSE_;
    }
    if (!value) return TRUE_;

    // No such section: a new one at the end of the file (the file is made when missing).
    if (!lines.empty()) {
        if (lines.back().end.empty()) lines.back().end = lineEnd;
        if (!Trim(lines.back().text).empty()) lines.push_back(ProfileLine{"", lineEnd});
    }
    lines.push_back(ProfileLine{"[" + std::string(section) + "]", lineEnd});
    lines.push_back(ProfileLine{std::string(key) + "=" + value, lineEnd});
    return WriteLines(hostPath, lines) ? TRUE_ : FALSE_;
}

}  // namespace

// 'GetPrivateProfileString()' - a value, the section's keys or the file's sections.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                            int size, LPCSTR fileName)
{
    return ReadProfile(section, key, defaultValue, buffer, size, ProfileHostPath(fileName));
}

// 'GetPrivateProfileInt()' - a value's leading decimal number; the default when the key is
// missing or empty, 0 when its value does not start with a number.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName)
{
    if (!section || !key) return static_cast<UINT>(defaultValue);
    char buffer[256];
    int length = GetPrivateProfileString(section, key, "", buffer, sizeof buffer, fileName);
    return IntOrDefault(buffer, length, defaultValue);
}

// 'WritePrivateProfileString()' - sets, deletes a key or deletes a section; 0 on failure.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    return WriteProfile(section, key, value, ProfileHostPath(fileName));
}

// 'GetProfileString()' - GetPrivateProfileString on WIN.INI.
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, int size)
{
    std::string hostPath;
    std::shared_ptr<const std::vector<ProfileLine>> lines = WinIniLines(hostPath);
    return LookUp(section, key, defaultValue, buffer, size, *lines, !hostPath.empty());
}

// 'GetProfileInt()' - GetPrivateProfileInt on WIN.INI.
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue)
{
    if (!section || !key) return static_cast<UINT>(defaultValue);
    char buffer[256];
    int length = GetProfileString(section, key, "", buffer, sizeof buffer);
    return IntOrDefault(buffer, length, defaultValue);
}

// 'WriteProfileString()' - WritePrivateProfileString on WIN.INI.
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    return WriteProfile(section, key, value, win::WinIniPath());
}

namespace win {

// 'WinIniPath()' - C:\WINDOWS\WIN.INI on the host (an existing win.ini in any letter case).
std::string WinIniPath()
{
    return HostPath(kWinIniPath);
}

}  // namespace win

// Drive and path mapping: Windows paths onto host directories, and the file-system helpers.
#include "platform/win/paths.h"

#include "platform/win/folder_index.h"
#include "platform/win/host_files.h"
#include "platform/win/text_case.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace win {

namespace {

constexpr char kDriveVariablePrefix[] = "WIN16_DRIVE_";     // WIN16_DRIVE_C, WIN16_DRIVE_D, ...
constexpr char kDefaultDriveC[] = "/.win16/drive_c";         // under the home directory
constexpr char kWindowsDirectory[] = "C:\\WINDOWS";
constexpr char kSystemDirectory[] = "C:\\WINDOWS\\SYSTEM";
constexpr mode_t kDirectoryMode = 0777;                      // less the umask

// 'IsDirectorySeparator()' - a character that ends a directory name in a path.
bool IsDirectorySeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// 'Exists()' - whether the host path names anything (a dangling link does not count).
bool Exists(const std::string& hostPath)
{
    struct stat info;
    return stat(hostPath.c_str(), &info) == 0;
}

// 'MakeDirectories()' - creates the host directory and its missing parents.
void MakeDirectories(const std::string& hostPath)
{
    for (std::size_t at = 1; at <= hostPath.size(); ++at)
        if (at == hostPath.size() || hostPath[at] == '/')
            mkdir(hostPath.substr(0, at).c_str(), kDirectoryMode);
}

// 'HomeDirectory()' - $HOME, else the login account's home directory.
std::string HomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* account = getpwuid(getuid()); account && account->pw_dir) return account->pw_dir;
    return "/tmp";
}

// 'WithoutTrailingSlashes()' - the host path without slashes at its end ("/" stays).
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// 'FindEntry()' - the name of the entry of host directory 'dir' that equals 'name' without
// regard to letter case (the exact name first; among several others the smallest), or "".
std::string FindEntry(const std::string& dir, const std::string& name)
{
    std::string exact = (dir.empty() ? name : dir + "/" + name);
    struct stat info;
    if (lstat(exact.c_str(), &info) == 0) return name;
    return FindNameAnyCase(dir, name);
}

// 'ResolveUnder()' - joins the slash-separated components to the host directory 'base'
// ("" for the current directory), each found whatever its letter case when it exists.
std::string ResolveUnder(std::string base, std::string_view rest)
{
    bool lookUp = true;   // once a component does not exist, the rest is taken as written
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find('/', at);
        if (end == std::string_view::npos) end = rest.size();
        std::string component(rest.substr(at, end - at));
        at = end + 1;
        if (component.empty()) continue;
        if (lookUp && component != "." && component != "..") {
            std::string entry = FindEntry(base, component);
            if (entry.empty()) lookUp = false;
            else component = entry;
        }
        if (base.empty()) base = component;
        else if (base.back() == '/') base += component;
        else base += "/" + component;
    }
    return base;
}

// 'PrepareDriveC()' - the Windows and system directories on drive C:, made once per root.
void PrepareDriveC(const std::string& root)
{
    static std::mutex lock;
    static std::set<std::string> prepared;
    std::lock_guard<std::mutex> hold(lock);
    if (!prepared.insert(root).second) return;
    struct stat info;
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    std::string windows = ResolveUnder(root, "WINDOWS");
    mkdir(windows.c_str(), kDirectoryMode);
    std::string system = ResolveUnder(windows, "SYSTEM");
    mkdir(system.c_str(), kDirectoryMode);
}

// 'MappedDrives()' - every drive letter with a host directory.
std::vector<char> MappedDrives()
{
    std::vector<char> letters;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (letter == 'C' || std::getenv((kDriveVariablePrefix + std::string(1, letter)).c_str()))
            letters.push_back(letter);
    return letters;
}

// 'IsUnder()' - the rest of 'path' below directory 'root' ("" for the root itself), or nothing.
bool IsUnder(const std::string& path, const std::string& root, std::string& rest)
{
    if (root == "/") {
        rest = path.substr(1);
        return true;
    }
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() == root.size()) {
        rest.clear();
        return true;
    }
    if (path[root.size()] != '/') return false;
    rest = path.substr(root.size() + 1);
    return true;
}

}  // namespace

// 'DriveRoot()' - WIN16_DRIVE_<LETTER>, else ~/.win16/drive_c for C: (made on first use).
std::string DriveRoot(char letter)
{
    letter = UpperAZ(letter);
    if (letter < 'A' || letter > 'Z') return "";
    std::string root;
    if (const char* mapped = std::getenv((kDriveVariablePrefix + std::string(1, letter)).c_str());
        mapped && *mapped) {
        root = WithoutTrailingSlashes(mapped);
    } else if (letter == 'C') {
        root = HomeDirectory() + kDefaultDriveC;
        if (!Exists(root)) MakeDirectories(root);
    } else {
        return "";
    }
    if (letter == 'C') PrepareDriveC(root);
    return root;
}

// 'HostPath()' - maps drive, separators and letter case of a Windows path onto the host.
std::string HostPath(std::string_view windowsPath)
{
    std::string path(windowsPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 2 && path[1] == ':' && IsLetterAZ(path[0])) {
        std::string root = DriveRoot(path[0]);
        if (root.empty()) return "";
        std::string rest = path.substr(2);
        if (rest.empty()) return root;
        return ResolveUnder(root, rest);
    }
    if (!path.empty() && path[0] == '/') return path;   // a native absolute path
    return ResolveUnder("", path);
}

// 'WindowsPath()' - "X:\..." for a host path under a mapped drive (the deepest root wins).
std::string WindowsPath(std::string_view hostPath)
{
    std::string path(hostPath);
    if (path.empty()) return path;
    if (path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return path;
        path = std::string(cwd) + (std::strcmp(cwd, "/") == 0 ? "" : "/") + path;
    }
    std::string best;
    std::string bestRest;
    char bestLetter = 0;
    for (char letter : MappedDrives()) {
        std::string root = DriveRoot(letter);
        std::string rest;
        if (!root.empty() && root.size() > best.size() && IsUnder(path, root, rest)) {
            best = root;
            bestRest = rest;
            bestLetter = letter;
        }
    }
    if (!bestLetter) return path;
    std::replace(bestRest.begin(), bestRest.end(), '/', '\\');
    return std::string(1, bestLetter) + ":\\" + bestRest;
}

// 'ProgramPath()' - the running executable, from /proc/self/exe.
std::string ProgramPath()
{
    char buffer[4096];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return "";
    return std::string(buffer, static_cast<std::size_t>(length));
}

// 'ProgramDirectory()' - the executable's folder.
std::string ProgramDirectory()
{
    std::string path = ProgramPath();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// 'ProgramFileName()' - the executable's name without its folder.
std::string ProgramFileName()
{
    std::string path = ProgramPath();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 'FileExists()' - whether the path names a file: a regular file (a directory, a FIFO, a
// device or a socket is none).
bool FileExists(std::string_view windowsPath)
{
    return IsRegularFile(HostPath(windowsPath));
}

// 'DirectoryExists()' - whether the path names a directory.
bool DirectoryExists(std::string_view windowsPath)
{
    std::string host = HostPath(windowsPath);
    struct stat info;
    return !host.empty() && stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// 'PathDirectories()' - the host directories listed in PATH, in order, empty entries left out.
std::vector<std::string> PathDirectories()
{
    std::vector<std::string> directories;
    const char* path = std::getenv("PATH");
    if (!path)
        return directories;
    std::string list = path;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t colon = list.find(':', at);
        if (colon == std::string::npos)
            colon = list.size();
        if (colon > at)
            directories.push_back(list.substr(at, colon - at));
        at = colon + 1;
    }
    return directories;
}

// 'IsBareName()' - whether a file or program name has no drive and no directory part.
bool IsBareName(std::string_view name) { return name.find_first_of("\\/:") == std::string_view::npos; }

// 'FileNamesIn()' - the names of the files (not folders) of a directory, as the host spells them.
std::vector<std::string> FileNamesIn(std::string_view windowsDirectory)
{
    std::vector<std::string> names;
    std::string host = HostPath(windowsDirectory);
    DIR* dir = host.empty() ? nullptr : opendir(host.c_str());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        struct stat info;
        std::string full = host + "/" + entry->d_name;
        if (stat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

// 'CreateDirectory()' - makes one directory level.
bool CreateDirectory(std::string_view windowsPath)
{
    std::string host = HostPath(windowsPath);
    return !host.empty() && mkdir(WithoutTrailingSlashes(host).c_str(), kDirectoryMode) == 0;
}

// 'ForceDirectories()' - the missing levels from the top down; the empty path and a drive
// alone ("C:") name nothing to make.
bool ForceDirectories(std::string_view windowsPath)
{
    while (!windowsPath.empty() && (windowsPath.back() == '\\' || windowsPath.back() == '/'))
        windowsPath.remove_suffix(1);
    bool driveAlone = windowsPath.size() == 2 && windowsPath[1] == ':';
    if (windowsPath.empty() || driveAlone || DirectoryExists(windowsPath)) return true;
    std::size_t cut = windowsPath.size();
    while (cut > 0 && !IsDirectorySeparator(windowsPath[cut - 1])) --cut;
    if (cut > 0 && !ForceDirectories(windowsPath.substr(0, cut))) return false;
    return CreateDirectory(windowsPath) || DirectoryExists(windowsPath);
}

// 'DeleteFile()' - removes a file (or a link); a read-only file stays, as with Windows'
// attribute, and a name that is no file (a directory, a FIFO, a device, a socket) too.
bool DeleteFile(std::string_view windowsPath)
{
    std::string host = HostPath(windowsPath);
    if (!IsFileOrLink(host)) return false;
    if (IsReadOnly(windowsPath)) return false;
    return unlink(host.c_str()) == 0;
}

// 'RenameFile()' - moves a file to a new name, replacing a file of that name unless that one is
// read-only (Windows' move with replacement).
bool RenameFile(std::string_view fromPath, std::string_view toPath)
{
    std::string from = HostPath(fromPath);
    std::string to = HostPath(toPath);
    if (from.empty() || to.empty() || !Exists(from)) return false;
    struct stat target;
    if (stat(to.c_str(), &target) == 0 && (S_ISDIR(target.st_mode) || IsReadOnly(toPath))) return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

// 'IsReadOnly()' - whether every write permission bit of the file is off.
bool IsReadOnly(std::string_view windowsPath)
{
    std::string host = HostPath(windowsPath);
    struct stat info;
    return !host.empty() && stat(host.c_str(), &info) == 0 && (info.st_mode & 0222) == 0;
}

// 'SameFile()' - whether two paths name one existing file.
bool SameFile(std::string_view firstPath, std::string_view secondPath)
{
    std::string first = HostPath(firstPath);
    std::string second = HostPath(secondPath);
    struct stat a;
    struct stat b;
    return !first.empty() && !second.empty() && stat(first.c_str(), &a) == 0 &&
           stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace win

namespace {

// 'CopyDirectoryName()' - copies a fixed directory name the way GetWindowsDirectory does.
UINT CopyDirectoryName(const char* name, LPSTR buffer, UINT size)
{
    UINT length = static_cast<UINT>(std::strlen(name));
    win::DriveRoot('C');   // the directories exist once they are asked for
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, name, length + 1);
    return length;
}

}  // namespace

// 'GetWindowsDirectory()' - "C:\WINDOWS".
UINT GetWindowsDirectory(LPSTR buffer, UINT size)
{
    return CopyDirectoryName(win::kWindowsDirectory, buffer, size);
}

// 'GetSystemDirectory()' - "C:\WINDOWS\SYSTEM".
UINT GetSystemDirectory(LPSTR buffer, UINT size)
{
    return CopyDirectoryName(win::kSystemDirectory, buffer, size);
}

// Starting programs: WinExec on the host, without a shell.
#include "platform/win/exec.h"

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/program_thread.h"
#include "platform/win/text_case.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

// WinExec's results.
constexpr UINT kStarted = 33;
constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kAccessDenied = 5;
constexpr UINT kOutOfMemory = 8;
constexpr UINT kBadFormat = 11;

constexpr char kShowVariable[] = "WIN16_SHOW";          // show state handed to the program
constexpr char kNotepadVariable[] = "WIN16_NOTEPAD";    // host program for "notepad"
constexpr char kControlVariable[] = "WIN16_CONTROL";    // host program for "control"

// The suite's own text viewer, beside the program, stands in for notepad.
constexpr char kNotepadViewer[] = "notepad";

// What stands in for the Control Panel, in order of preference: the printer settings tool, else
// the print system's web pages in the desktop's browser.
struct StandIn {
    const char* program;
    const char* argument;   // nullptr: none
};
const StandIn kControlPrograms[] = {
    {"system-config-printer", nullptr},
    {"xdg-open", "http://localhost:631/"},
};

// 'WithoutExe()' - a name without its ".exe" ending (any letter case), or "" when it has none.
std::string WithoutExe(const std::string& name)
{
    std::size_t length = sizeof win::kProgramExtension - 1;
    if (name.size() <= length || win::LowerCaseAZ(name.substr(name.size() - length)) != win::kProgramExtension) return "";
    return name.substr(0, name.size() - length);
}

// 'FindOnHostPath()' - the first executable of that name in the PATH directories, or "".
std::string FindOnHostPath(const std::string& name)
{
    for (const std::string& dir : win::PathDirectories()) {
        std::string candidate = dir + "/" + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "";
}

// 'AliasWords()' - for "notepad" and "control": the host program's words (the configured
// program, else the suite's viewer beside the program for notepad, else the first stand-in
// installed for control); empty when none is there. False for other names.
bool AliasWords(const std::string& program, std::vector<std::string>& words)
{
    std::string name = win::LowerCaseAZ(program);
    if (std::string stem = WithoutExe(name); !stem.empty()) name = stem;
    bool notepad = name == "notepad";
    if (!notepad && name != "control")
        return false;
    words.clear();
    const char* configured = std::getenv(notepad ? kNotepadVariable : kControlVariable);
    if (configured && *configured) {
        words = win::SplitWords(configured);
        return true;
    }
    if (notepad) {
        std::string viewer = win::ProgramDirectory() + "/" + kNotepadViewer;
        if (access(viewer.c_str(), X_OK) == 0)
            words.push_back(viewer);
        return true;
    }
    for (const StandIn& candidate : kControlPrograms) {
        std::string found = FindOnHostPath(candidate.program);
        if (found.empty())
            continue;
        words.push_back(found);
        if (candidate.argument)
            words.push_back(candidate.argument);
        break;
    }
    return true;
}

// 'ProgramHostPath()' - the host file of the program word: a path is mapped, a bare name is
// searched like OpenFile does; an ending ".exe" may be left off on the host.
std::string ProgramHostPath(const std::string& program)
{
    std::string stem = WithoutExe(program);
    if (win::IsBareName(program)) {
        std::string found = win::SearchFile(program);
        if (found.empty() && !stem.empty()) found = win::SearchFile(stem);
        return found;
    }
    std::string host = win::HostPath(program);
    struct stat info;
    if (!host.empty() && stat(host.c_str(), &info) != 0 && !stem.empty()) {
        std::string withoutExe = win::HostPath(stem);
        if (stat(withoutExe.c_str(), &info) == 0) return withoutExe;
    }
    return host;
}

// 'MissingResult()' - 3 when the program's folder does not exist, else 2.
UINT MissingResult(const std::string& hostPath)
{
    std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return kFileNotFound;
    std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kFileNotFound : kPathNotFound;
}

// 'SpawnResult()' - WinExec's code for an error of the start or of the loader.
UINT SpawnResult(int error, const std::string& hostPath)
{
    switch (error) {
    case ENOENT: return MissingResult(hostPath);
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM: return kAccessDenied;
    case ENOEXEC:
    case E2BIG: return kBadFormat;
    case ENOMEM:
    case EAGAIN: return kOutOfMemory;
    default: return kFileNotFound;
    }
}

// 'Environment()' - this program's environment with the show state set.
std::vector<std::string> Environment(UINT show)
{
    std::vector<std::string> entries;
    std::string prefix = std::string(kShowVariable) + "=";
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) entries.emplace_back(*entry);
    entries.push_back(prefix + std::to_string(show));
    return entries;
}

// 'LoadError()' - the loader's error number for the file, found before the start (which returns
// before the program is loaded): ENOEXEC unless it starts as a program file or as a script
// naming its interpreter, and for a script the interpreter's own error when it is missing or
// cannot run; 0 when it loads. A file that cannot be read is left to the loader.
int LoadError(const std::string& path)
{
    constexpr std::string_view kProgramMagic("\x7f" "ELF", 4);
    constexpr std::string_view kScriptMagic("#!");
    constexpr std::size_t kHeadRead = 256;   // a script's first line, interpreter and all
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return 0;
    char head[kHeadRead];
    ssize_t got = read(file, head, sizeof head);
    close(file);
    if (got < 0) return 0;
    const std::string_view start(head, static_cast<std::size_t>(got));
    if (start.starts_with(kProgramMagic)) return 0;
    if (!start.starts_with(kScriptMagic)) return ENOEXEC;

    // The interpreter: the first word after "#!", up to a blank, a tab or the line's end.
    std::string_view line = start.substr(kScriptMagic.size());
    line = line.substr(0, line.find('\n'));
    const std::size_t from = line.find_first_not_of(" \t");
    if (from == std::string_view::npos) return ENOEXEC;
    const std::string interpreter(line.substr(from, line.find_first_of(" \t", from) - from));
    struct stat info;
    if (stat(interpreter.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode) || access(interpreter.c_str(), X_OK) != 0) return EACCES;
    return 0;
}

// 'ZeroTerminatedList()' - the texts as the null-terminated array exec wants.
std::vector<char*> ZeroTerminatedList(std::vector<std::string>& texts)
{
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace

// 'WinExec()' - starts the program of the command line without waiting; 33, or the error code.
UINT WinExec(LPCSTR commandLine, UINT show)
{
    std::vector<std::string> words = win::SplitWords(commandLine ? commandLine : "");
    if (words.empty()) return kFileNotFound;

    // The program: a stand-in for a well-known Windows program, or the file the word names.
    std::vector<std::string> argv;
    std::vector<std::string> aliasWords;
    if (AliasWords(words[0], aliasWords)) {
        if (aliasWords.empty()) return kFileNotFound;
        argv = aliasWords;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& word = words[i];
            bool windowsPath = word.find('\\') != std::string::npos || (word.size() >= 2 && word[1] == ':');
            std::string host = windowsPath ? win::HostPath(word) : "";
            argv.push_back(host.empty() ? word : host);
        }
        if (win::IsBareName(argv[0])) argv[0] = FindOnHostPath(argv[0]);
        else argv[0] = win::HostPath(argv[0]);
        if (argv[0].empty()) return kFileNotFound;
    } else {
        std::string program = ProgramHostPath(words[0]);
        if (program.empty()) return win::IsBareName(words[0]) ? kFileNotFound : kPathNotFound;
        argv = words;
        argv[0] = program;
    }

    // Check the file the way the loader would, for Windows' codes.
    const std::string& path = argv[0];
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return SpawnResult(errno, path);
    if (S_ISDIR(info.st_mode) || access(path.c_str(), X_OK) != 0) return kAccessDenied;
    if (int error = LoadError(path)) return SpawnResult(error, path);

    // Start it with the show state in its environment, from the program thread.
    std::vector<std::string> environment = Environment(show);
    std::vector<char*> argList = ZeroTerminatedList(argv);
    std::vector<char*> envList = ZeroTerminatedList(environment);
    int error = win::StartProgram(path.c_str(), argList.data(), envList.data());
    if (error != 0) return SpawnResult(error, path);
    return kStarted;
}

namespace win {

// 'SplitWords()' - the words of a text, split at every run of word breaks.
std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (IsWordBreak(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// 'StartShowState()' - WIN16_SHOW as a number, else SW_SHOWNORMAL.
UINT StartShowState()
{
    const char* value = std::getenv(kShowVariable);
    if (!value || !*value) return SW_SHOWNORMAL;
    char* end = nullptr;
    unsigned long show = std::strtoul(value, &end, 10);
    if (*end != '\0' || show > SW_RESTORE) return SW_SHOWNORMAL;
    return static_cast<UINT>(show);
}

}  // namespace win

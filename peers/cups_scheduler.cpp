// A private CUPS scheduler in a folder of its own, with queues whose jobs land as files.
#include "peers/cups_scheduler.h"

#include "peers/shell_spawn.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace printpeer {

namespace {

// Where Debian keeps the scheduler, its helper programs and its client tools.
constexpr char kCupsd[] = "/usr/sbin/cupsd";
constexpr char kCupsServerBin[] = "/usr/lib/cups";
const char* const kToolDirs[] = {"/usr/sbin", "/usr/bin"};

// How long the scheduler may take to come up, and to go down before it is killed; how long a
// client tool may run before it is killed.
constexpr std::chrono::seconds kStartTimeout{15};
constexpr std::chrono::seconds kStopTimeout{10};
constexpr std::chrono::seconds kToolTimeout{20};

// Pause between two looks at a process that is expected to change.
constexpr std::chrono::milliseconds kPollPause{5};

// What `lpstat -r` prints once the scheduler answers.
constexpr char kRunningText[] = "scheduler is running";

// Bytes of the end of a log that a failure report quotes.
constexpr std::size_t kLogTail = 2000;

// The capture backend: with no arguments it names its device; otherwise it copies the job's
// file (or standard input) to <device path>/<job id>.prn and its title to <job id>.title.
constexpr char kCaptureBackend[] = R"SH(#!/bin/sh
# Capture backend of the private test scheduler.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture to file (test)"'
  exit 0
fi
dir=${DEVICE_URI#capture:}
tmp="$dir/.$1.part"
if [ -n "$6" ]; then cat -- "$6" > "$tmp" || exit 1; else cat > "$tmp" || exit 1; fi
printf '%s' "$3" > "$dir/$1.title" || exit 1
mv -f "$tmp" "$dir/$1.prn" || exit 1
exit 0
)SH";

// 'ToolPath()' - full path of a CUPS client tool.
std::string ToolPath(const std::string& name)
{
    for (const char* dir : kToolDirs) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return name;
}

// 'ReadWhole()' - the bytes of a file ("" when it cannot be read).
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// 'WriteWhole()' - a file with the given bytes.
void WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// 'TailOf()' - the end of a log file, for a failure report.
std::string TailOf(const std::string& path)
{
    std::string text = ReadWhole(path);
    return text.size() > kLogTail ? text.substr(text.size() - kLogTail) : text;
}

// 'PollUntil()' - polls the predicate until it holds; false when the time ran out.
bool PollUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

}  // namespace

bool PrivateScheduler::Start(int port, std::string* whyNot)
{
    // The scheduler runs its backends as lp, which only root can arrange.
    if (geteuid() != 0) {
        *whyNot = "needs root: the private CUPS scheduler runs its backends as user lp";
        return false;
    }
    if (access(kCupsd, X_OK) != 0 || !getpwnam("lp")) {
        *whyNot = "cupsd or the user lp is missing";
        return false;
    }

    // A directory of its own, open to lp (backends fail to start under a 0700 directory).
    std::string pattern = fs::temp_directory_path().string() + "/suite-cups-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *whyNot = "mkdtemp failed";
        return false;
    }
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    for (const char* sub : {"etc/ppd", "etc/ssl", "spool/tmp", "cache", "state", "log", "out", "serverbin/backend"})
        fs::create_directories(dir_ + "/" + sub);
    chmod((dir_ + "/out").c_str(), 0755);

    // Helper programs: those of the system, and the capture backend.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kCupsServerBin, ec))
        if (entry.path().filename() != "backend")
            fs::create_symlink(entry.path(), dir_ + "/serverbin/" + entry.path().filename().string(), ec);
    for (const auto& entry : fs::directory_iterator(std::string(kCupsServerBin) + "/backend", ec))
        fs::create_symlink(entry.path(), dir_ + "/serverbin/backend/" + entry.path().filename().string(), ec);
    std::string capture = dir_ + "/serverbin/backend/capture";
    WriteWhole(capture, kCaptureBackend);
    chmod(capture.c_str(), 0755);

    // Configuration: everything inside the directory, one loopback port and a local socket;
    // jobs show their owner and name to everyone (queue listings of LPD peers need them).
    port_ = port;
    socket_ = dir_ + "/cups.sock";
    std::ostringstream files;
    files << "ServerRoot " << dir_ << "/etc\n"
          << "RequestRoot " << dir_ << "/spool\n"
          << "TempDir " << dir_ << "/spool/tmp\n"
          << "CacheDir " << dir_ << "/cache\n"
          << "StateDir " << dir_ << "/state\n"
          << "ErrorLog " << dir_ << "/log/error_log\n"
          << "AccessLog " << dir_ << "/log/access_log\n"
          << "PageLog " << dir_ << "/log/page_log\n"
          << "Printcap " << dir_ << "/etc/printcap\n"
          << "ServerBin " << dir_ << "/serverbin\n"
          << "DataDir /usr/share/cups\n"
          << "DocumentRoot /usr/share/cups/doc-root\n"
          << "User lp\nGroup lp\nSystemGroup root\nLogFileGroup root\nFileDevice Yes\n";
    WriteWhole(dir_ + "/etc/cups-files.conf", files.str());
    std::ostringstream conf;
    conf << "LogLevel warn\n"
         << "Listen 127.0.0.1:" << port_ << "\n"
         << "Listen " << socket_ << "\n"
         << "Browsing No\nBrowseLocalProtocols none\nWebInterface No\nDefaultAuthType None\n"
         << "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n  Allow @LOCAL\n</Location>\n"
         << "<Policy default>\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    WriteWhole(dir_ + "/etc/cupsd.conf", conf.str());

    // Start it in the foreground; it goes down with this process.
    std::string output = dir_ + "/log/cupsd.out";
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *whyNot = "fork failed";
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        std::string confPath = dir_ + "/etc/cupsd.conf";
        std::string filesPath = dir_ + "/etc/cups-files.conf";
        execl(kCupsd, kCupsd, "-f", "-c", confPath.c_str(), "-s", filesPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;

    // Point this process and its children at it, then wait until it answers.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    bool ready = PollUntil(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::string out;
            return Tool({"lpstat", "-r"}, &out) && out.find(kRunningText) != std::string::npos;
        },
        kStartTimeout);
    if (!ready || pid_ < 0) {
        *whyNot = "the private CUPS scheduler did not come up: " + TailOf(output) +
                  TailOf(dir_ + "/log/error_log");
        Stop();
        return false;
    }
    return true;
}

void PrivateScheduler::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        bool ended = PollUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, kStopTimeout);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
    }
}

bool PrivateScheduler::Tool(const std::vector<std::string>& argv, std::string* out) const
{
    // The words, the tool's full path first.
    std::vector<std::string> words = argv;
    words[0] = ToolPath(words[0]);
    std::vector<char*> args;
    for (auto& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);

    // The caller's environment, pointed at this scheduler, with untranslated messages.
    std::vector<std::string> settings = {"CUPS_SERVER=" + socket_, "LC_ALL=C"};
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        if (!text.starts_with("CUPS_SERVER=") && !text.starts_with("LC_ALL="))
            settings.emplace_back(text);
    }
    std::vector<char*> envp;
    for (auto& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);

    // Its output goes to a file of its own (callers on several threads each get theirs).
    std::string outPath = dir_ + "/log/tool-XXXXXX";
    int outFd = mkstemp(outPath.data());
    if (outFd < 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    posix_spawnattr_t attr;
    lpdpeer::InitShellSpawn(&attr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(outFd);

    // Its end, or its time-out.
    int status = 0;
    bool ended = rc == 0 && PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kToolTimeout);
    if (rc == 0 && !ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (out)
        *out = ReadWhole(outPath);
    unlink(outPath.c_str());
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PrivateScheduler::AddQueue(const std::string& name, const std::string& info) const
{
    // Fresh output directory, writable by the backend's user.
    std::string out = OutputDir(name);
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    chmod(out.c_str(), 0777);
    std::vector<std::string> argv = {"lpadmin", "-p", name, "-E", "-v", "capture:" + out,
                                     "-o", "printer-error-policy=abort-job"};
    if (!info.empty()) {
        argv.push_back("-D");
        argv.push_back(info);
    }
    return Tool(argv);
}

std::vector<CapturedJob> PrivateScheduler::Jobs(const std::string& name) const
{
    std::vector<CapturedJob> jobs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(OutputDir(name), ec)) {
        if (entry.path().extension() != ".prn")
            continue;
        CapturedJob job;
        job.id = std::atoi(entry.path().stem().c_str());
        job.bytes = ReadWhole(entry.path().string());
        fs::path title = entry.path();
        title.replace_extension(".title");
        job.title = ReadWhole(title.string());
        jobs.push_back(std::move(job));
    }
    std::sort(jobs.begin(), jobs.end(), [](const CapturedJob& a, const CapturedJob& b) { return a.id < b.id; });
    return jobs;
}

}  // namespace printpeer

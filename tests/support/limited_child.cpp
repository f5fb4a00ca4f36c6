// Test cases in a forked child with limits of its own, and counts of processes and threads.
#include "tests/support/limited_child.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <exception>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

constexpr char kNobody[] = "nobody";
constexpr char kNoGroup[] = "nogroup";
constexpr int kChildFailure = 1;   // exit code of a child whose report could not be written

// 'StatusField()' - the first number of a line of /proc/<pid>/status ("PPid:", "Uid:",
// "Threads:"), or -1 when the process or the line is not there.
long StatusField(const std::string& pid, const std::string& field)
{
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) {
            std::istringstream values(line.substr(field.size()));
            long value = -1;
            values >> value;
            return value;
        }
    return -1;
}

// 'ForEachProcess()' - calls visit with the id (as text) of every process in /proc.
void ForEachProcess(const std::function<void(const std::string&)>& visit)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return;
    while (dirent* entry = readdir(proc))
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) visit(entry->d_name);
    closedir(proc);
}

// 'WriteAll()' - every byte to the descriptor; false when it refuses them.
bool WriteAll(int fd, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string RunInChild(const std::function<std::string()>& body, std::chrono::milliseconds timeout)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return "no pipe for the child's report";
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return "fork failed";
    }
    if (child == 0) {
        // The child: the body's text into the pipe, then an end without the parent's exit handlers.
        close(report[0]);
        std::string text;
        try {
            text = body();
        } catch (const std::exception& error) {
            text = std::string("exception: ") + error.what();
        }
        _exit(WriteAll(report[1], text) ? 0 : kChildFailure);
    }

    // The parent: the report until the child closes the pipe, within the time.
    close(report[1]);
    std::string text;
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd waiting{report[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        ssize_t n = read(report[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (timedOut) return "the child did not end in time; its report so far: " + text;
    if (WIFSIGNALED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status)) + "; its report: " + text;
    if (WEXITSTATUS(status) != 0) return "the child could not write its report";
    return text;
}

bool BecomeNobody()
{
    const passwd* user = getpwnam(kNobody);
    const group* nogroup = getgrnam(kNoGroup);
    if (user == nullptr || nogroup == nullptr) return false;
    return setgroups(0, nullptr) == 0 && setresgid(nogroup->gr_gid, nogroup->gr_gid, nogroup->gr_gid) == 0 &&
           setresuid(user->pw_uid, user->pw_uid, user->pw_uid) == 0;
}

bool SetSoftLimit(int resource, rlim_t value)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return false;
    limit.rlim_cur = value;
    return setrlimit(resource, &limit) == 0;
}

bool LiftSoftLimit(int resource)
{
    rlimit limit{};
    return getrlimit(resource, &limit) == 0 && SetSoftLimit(resource, limit.rlim_max);
}

int CountChildren(pid_t parent)
{
    const long self = parent == 0 ? getpid() : parent;
    int children = 0;
    ForEachProcess([&](const std::string& pid) {
        if (StatusField(pid, "PPid:") == self) ++children;
    });
    return children;
}

int CountThreads(pid_t pid)
{
    return static_cast<int>(StatusField(pid == 0 ? "self" : std::to_string(pid), "Threads:"));
}

int CountTasksOfUser(uid_t uid)
{
    int tasks = 0;
    ForEachProcess([&](const std::string& pid) {
        if (StatusField(pid, "Uid:") != static_cast<long>(uid)) return;
        long threads = StatusField(pid, "Threads:");
        if (threads > 0) tasks += static_cast<int>(threads);
    });
    return tasks;
}

uid_t NobodyId()
{
    const passwd* user = getpwnam(kNobody);
    return user == nullptr ? static_cast<uid_t>(-1) : user->pw_uid;
}

}  // namespace testsupport

// CUPS's LPD mini-server as a test peer, started per connection by a small inetd stand-in.
#include "tests/support/cups_lpd_inetd.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace testsupport {

const std::vector<std::string> kCupsLpdOptions = {
    "-n", "-o", "document-format=application/octet-stream", "-o", "job-sheets=none"};

namespace {

constexpr char kCupsLpd[] = "/usr/lib/cups/daemon/cups-lpd";
constexpr char kUser[] = "lp";              // inetd's usual user for cups-lpd
constexpr int kBacklog = 16;
constexpr int kReapEveryMs = 20;            // how often running children are looked at
// How long the stand-in's end waits for running cups-lpd processes to hand in their jobs.
constexpr std::chrono::seconds kEndWait{5};

// 'Pointers()' - the argv/envp form of a list of words.
std::vector<char*> Pointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (auto& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

bool CupsLpdInetd::Available(std::string* whyNot)
{
    if (access(kCupsLpd, X_OK) != 0) {
        *whyNot = std::string(kCupsLpd) + " is missing (package cups-daemon)";
        return false;
    }
    if (!getpwnam(kUser)) {
        *whyNot = "the user lp is missing";
        return false;
    }
    return true;
}

CupsLpdInetd::CupsLpdInetd(const CupsScheduler& scheduler, std::vector<std::string> extraOptions)
    : loop_("CupsLpdInetd")
{
    // cups-lpd runs as lp, and writes the files it receives to its TMPDIR: a folder of lp's.
    const passwd* user = getpwnam(kUser);
    if (!user)
        throw std::runtime_error("CupsLpdInetd: no user lp");
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    if (chown(spool_.path().c_str(), uid_, gid_) != 0)
        throw std::runtime_error("CupsLpdInetd: cannot give the spool folder to lp");

    // The command and environment of every run: this process's environment, pointed at the
    // private scheduler, with English texts.
    argv_ = {kCupsLpd};
    argv_.insert(argv_.end(), kCupsLpdOptions.begin(), kCupsLpdOptions.end());
    argv_.insert(argv_.end(), extraOptions.begin(), extraOptions.end());
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (name != "CUPS_SERVER" && name != "TMPDIR" && name != "LC_ALL")
            envp_.push_back(text);
    }
    envp_.push_back("CUPS_SERVER=" + scheduler.server());
    envp_.push_back("TMPDIR=" + spool_.path());
    envp_.push_back("LC_ALL=C");

    loop_.Listen(kBacklog);
    loop_.Start([this] { Run(); });
}

CupsLpdInetd::~CupsLpdInetd()
{
    // Children die with the thread that started them (their parent death signal), so the
    // thread stays until they have handed in their jobs, or the wait is over.
    WaitIdle(kEndWait);
    loop_.Stop();
    for (int pid : children_) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

int CupsLpdInetd::Served() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return served_;
}

bool CupsLpdInetd::WaitIdle(std::chrono::milliseconds timeout) const
{
    return WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return children_.empty();
        },
        timeout);
}

// 'Run()' - the stand-in's loop: accepts, starts cups-lpd, reaps the ones that ended.
void CupsLpdInetd::Run()
{
    for (;;) {
        pollfd fds[2] = {{loop_.wakeFd(), POLLIN, 0}, {loop_.fd(), POLLIN, 0}};
        bool running;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (loop_.Stopping())
                return;
            running = !children_.empty();
        }
        if (poll(fds, 2, running ? kReapEveryMs : -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            loop_.DrainWake();
        if (fds[1].revents & POLLIN) {
            int connection = accept4(loop_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                Spawn(connection);
                close(connection);
            }
        }
        Reap();
    }
}

// 'Spawn()' - starts cups-lpd on the connection, as inetd does for a "nowait" service.
void CupsLpdInetd::Spawn(int connection)
{
    std::vector<std::string> argv = argv_, envp = envp_;
    std::vector<char*> args = Pointers(argv), env = Pointers(envp);
    int log = open((spool_ / "cups-lpd.stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after fork in a threaded program, up to the exec.
        dup2(connection, 0);
        dup2(connection, 1);
        if (log >= 0)
            dup2(log, 2);
        gid_t group = static_cast<gid_t>(gid_);
        if (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(static_cast<uid_t>(uid_)) != 0)
            _exit(126);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(125);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    if (log >= 0)
        close(log);
    if (pid > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        children_.push_back(pid);
        ++served_;
    }
}

// 'Reap()' - collects the cups-lpd processes that have ended (only its own: the test's
// other children are not its business).
void CupsLpdInetd::Reap()
{
    std::lock_guard<std::mutex> lock(mutex_);
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [](int pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }),
                    children_.end());
}

}  // namespace testsupport

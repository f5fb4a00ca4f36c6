// A program running in the background for the length of a test.
#include "tests/support/background_program.h"

#include "tests/support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// Starts a child process with its own directory, environment and error file, then follows it until
// it ends. The constructor spawns it, and from then on Running() is the one place that reaps it
// and records its exit code; waiting, signalling and stopping all go through that check. The
// destructor stops a child that is still alive.
extern char** environ;

namespace testsupport {

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, const std::string& cwd,
                                     const std::map<std::string, std::string>& env)
{
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole word is kept;
    // "/usr/bin/tool" gives "tool" and thus "tool.err".
    std::string name = argv.empty() ? "program" : argv[0].substr(argv[0].rfind('/') + 1);
    errFile_ = cwd + "/" + name + ".err";

    // The environment: this program's, with 'env' laid over it.
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            all[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [key, value] : env)
        all[key] = value;
    std::vector<std::string> entries;
    for (const auto& [key, value] : all)
        entries.push_back(key + "=" + value);
    // These pointers refer into 'entries', which must stay unchanged until the spawn; both pointer
    // arrays need a closing null.
    std::vector<char*> envp;
    for (std::string& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = argv;
    std::vector<char*> argp;
    for (std::string& word : words)
        argp.push_back(word.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Sharing one open file, and so one write offset, keeps the two streams from overwriting each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    if (posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // A failed start counts as ended, so kill() is never reached with pid -1, which would signal
    // every process it may.
    ended_ = pid_ < 0;
}

BackgroundProgram::~BackgroundProgram()
{
    Stop();
}

// 'Running()' - whether it still runs; notes its exit code once it has ended.
bool BackgroundProgram::Running()
{
    if (ended_)
        return false;
    int status = 0;
    // With WNOHANG, 0 means still running. A reaped pid may be reused by the system, hence
    // 'ended_' bars further use of it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        // exit(3) gives 3; death by SIGTERM gives -1.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !ended_;
}

std::string BackgroundProgram::Errors() const
{
    return FileExists(errFile_) ? ReadFile(errFile_) : "";
}

void BackgroundProgram::Signal(int signalNumber)
{
    if (Running())
        kill(pid_, signalNumber);
}

bool BackgroundProgram::WaitForEnd(std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return !Running(); }, timeout);
}

void BackgroundProgram::Stop(std::chrono::milliseconds grace)
{
    if (!Running())
        return;
    kill(pid_, SIGTERM);
    if (!WaitForEnd(grace)) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, but the child must still be reaped.
        WaitForEnd(std::chrono::seconds(5));
    }
}

std::map<std::string, std::string> UnattendedEnvironment(const std::string& driveC, const std::string& runtimeDir)
{
    return {{"WIN16_DRIVE_C", driveC},
            {"WIN16_NOTICES", "stderr"},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"HOME", driveC},
            {"XDG_RUNTIME_DIR", runtimeDir}};
}

bool Accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}

}  // namespace testsupport

// Test fixtures shared by every test program.
#include "tests/support/test_support.h"

#include "peers/shell_spawn.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <random>
#include <thread>

// Supplies the fixtures the test programs share: scoped folders and environment variables, a
// child-process runner, file helpers, polling, and probes for ports and descriptors. The scoped
// types do their work in the constructor and undo it in the destructor, so nesting them restores
// state in reverse order. RunProcess builds an environment from the current one, which is how a
// live ScopedEnv or DriveSandbox reaches the child, then moves input and output through pipes
// until the outputs close or time runs out. File and set-up helpers throw on failure, while a
// failed spawn is reported in the result.
extern char** environ;

namespace testsupport {

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so after the call this string holds the real
    // folder name.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/suite-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // mkdtemp creates the folder with mode 0700; this opens it for reading and entering by other
    // users.
    chmod(pattern.c_str(), 0755);
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Every filesystem call here takes an error code, because an exception leaving a destructor
    // would end the test program.
    std::error_code ec;
    // Read-only files and folders left by a test must not stop the clean-up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    // Runs even when the walk above stopped early. Symbolic links are removed as links, so what
    // they point to stays.
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    // Copied into a string before the variable changes, since getenv's pointer may not survive
    // setenv. An empty old_ means the variable was unset, which differs from set to "".
    if (const char* old = getenv(name_.c_str()))
        old_ = old;
    if (value)
        setenv(name_.c_str(), value->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// dir_ is declared before env_, so the folder exists when its path is exported, and at destruction
// the variable is restored before the folder goes. Swapping the members would break both.
DriveSandbox::DriveSandbox() : env_("WIN16_DRIVE_C", dir_.path()) {}

namespace {

// Reads whatever the pipe holds without blocking; false at end of file.
bool DrainPipe(int fd, std::string& into)
{
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        // EAGAIN means the pipe is empty for now but a writer still holds it, so the caller should
        // poll again.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        // Zero is end of file; any other read error also ends the collection for this pipe.
        return false;
    }
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options)
{
    // Environment: the caller's, less 'unset', with 'env' laid over it.
    std::map<std::string, std::string> envMap;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        // Splits at the first '=', so "A=b=c" gives the name A and the value "b=c".
        auto eq = entry.find('=');
        if (eq != std::string::npos)
            envMap[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Removal comes before the additions, so a name in both 'unset' and 'env' ends up set.
    for (const auto& name : options.unset)
        envMap.erase(name);
    for (const auto& [k, v] : options.env)
        envMap[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : envMap)
        envStrings.push_back(k + "=" + v);
    // Pointers are taken only once envStrings is complete: a growing vector moves its strings and
    // would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args)
        argp.push_back(s.data());
    argp.push_back(nullptr);

    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec keeps the child from inheriting the parent's ends. If it held the write end of
    // its own input, it would never see end of file there.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // The folder change happens in the child before the program is executed, so a relative argv[0]
    // is looked up from cwd.
    if (!options.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());
    // The child gets SIGPIPE's default action, as from a shell, in a process group of its own.
    posix_spawnattr_t attr;
    lpdpeer::InitShellSpawn(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child leader of a new group numbered by its own pid, which lets the
    // time-out below signal the whole group.
    posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child has its own copies by now. Keeping these write ends open here would stop the
    // output pipes from ever reaching end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult result;
    // posix_spawn returns the error number itself. No child is left to wait for, and exitCode
    // stays -1.
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = std::string("spawn failed: ") + strerror(rc);
        return result;
    }

    // Feed standard input and collect both outputs until the child has closed them.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    // Non-blocking applies to the parent's ends only. A blocking write here could deadlock with a
    // child that is itself blocked on a full output pipe.
    fcntl(outPipe[0], F_SETFL, O_NONBLOCK);
    fcntl(errPipe[0], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    int inFd = inPipe[1];
    // With nothing to send, closing at once gives the child an immediate end of file.
    if (options.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    auto deadline = std::chrono::steady_clock::now() + options.timeout;
    // Makes a write to a child that has closed its input fail with EPIPE instead of killing the
    // test program.
    signal(SIGPIPE, SIG_IGN);
    while (outOpen || errOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            // The negative pid signals the whole group, so processes the child started die with it
            // unless they changed group.
            kill(-pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen) fds[n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        // The result is not needed: the reads and the write below simply get EAGAIN when nothing
        // is ready. The wait is capped at 100 ms.
        poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 100)));
        if (outOpen) outOpen = DrainPipe(outPipe[0], result.out);
        if (errOpen) errOpen = DrainPipe(errPipe[0], result.err);
        if (inFd >= 0) {
            ssize_t w = write(inFd, options.input.data() + written, options.input.size() - written);
            if (w > 0) written += static_cast<size_t>(w);
            // A partial write goes on from 'written' in the next round. With 100000 bytes and a
            // first write of 65536, the next offers 34464. An error such as EPIPE ends the
            // feeding, not the run.
            if ((w < 0 && errno != EAGAIN) || written == options.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0) close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!result.timedOut && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string Program(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

std::string SourcePath(const std::string& relative) { return std::string(SUITE_SOURCE_DIR) + "/" + relative; }

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // An empty file sets only the string stream's fail bit, so the result is "" and no exception.
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
    struct stat st;
    // stat follows links: a folder counts as existing, a dangling link does not.
    return stat(path.c_str(), &st) == 0;
}

std::string PatternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // The i / 251 term shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0,
    // but byte 256 is (1792 + 1) & 0xFF = 1.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is tested before the clock, so it runs at least once even with a zero timeout.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int FreePort()
{
    constexpr int kLowest = 10000, kHighest = 32000;
    // One generator per process, seeded from pid and clock so that test programs running in
    // parallel draw different ports.
    static std::mt19937 draw(static_cast<unsigned>(getpid()) ^
                             static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
        int port = std::uniform_int_distribution<int>(kLowest, kHighest)(draw);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("socket failed");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        // The zeroed address means every local address, so a port in use on just one of them is
        // refused too. Closing the probe releases the port, which is not reserved for the caller.
        bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free)
            return port;
    }
}

int CountOpenFds()
{
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        // Skips "." and "..". With descriptors 0, 1 and 2 open, the loop counts 4 and the result
        // is 3.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++count;
        closedir(d);
        --count;  // the directory stream itself
    }
    return count;
}

std::string ScreenshotPath(const std::string& name)
{
    std::string dir = std::string(SUITE_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

}  // namespace testsupport

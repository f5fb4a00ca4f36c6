// Test fixtures shared by every test program: temporary folders, environment,
// child processes and whole-file reads and writes.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// 'TempDir' - a fresh directory (mode 0755) removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// 'ScopedEnv' - sets (or with nullopt unsets) one environment variable and restores it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// 'DriveSandbox' - a TempDir that drive C: maps to (WIN16_DRIVE_C) for the fixture's lifetime.
class DriveSandbox {
public:
    DriveSandbox();
    const std::string& root() const { return dir_.path(); }
    std::string host(const std::string& relative) const { return dir_ / relative; }

private:
    TempDir dir_;
    ScopedEnv env_;
};

struct RunOptions {
    std::string cwd;                              // empty: the caller's
    std::map<std::string, std::string> env;       // added to (or replacing in) the caller's environment
    std::vector<std::string> unset;               // removed from the environment
    std::string input;                            // standard input
    std::chrono::milliseconds timeout{30000};     // the child is killed after this
};

struct ProcessResult {
    int exitCode = -1;       // -1 when killed by a signal or the time-out
    bool timedOut = false;
    std::string out;
    std::string err;
};

// 'RunProcess' - runs argv[0] (a path) with the given words and waits for its end.
ProcessResult RunProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

// 'Program' - path of one of the suite's executables in the build's bin folder.
std::string Program(const std::string& name);

// 'SourcePath' - path of a file of the source tree, relative to its top.
std::string SourcePath(const std::string& relative);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// 'PatternBytes()' - bytes for a test file: every value, LF and 0x00 among them, in no short cycle.
std::string PatternBytes(std::size_t size);

// 'WaitUntil' - polls the predicate every few milliseconds; false when the time ran out.
bool WaitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// 'FreePort' - a TCP port that nobody listens on right now (any address), drawn from 10000 to
// 32000, below the range the system hands out to outgoing connections.
int FreePort();

// 'CountOpenFds' - the number of entries of /proc/self/fd.
int CountOpenFds();

// 'ScreenshotPath' - a file of that name in the build folder's screenshots directory (made
// when missing).
std::string ScreenshotPath(const std::string& name);

}  // namespace testsupport

// A program of the suite (or any host program) running in the background for the length of a
// test: started with its own current directory and environment, its standard error kept in a
// file, ended with SIGTERM (SIGKILL after a while) when the test is done with it.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

class BackgroundProgram {
public:
    // 'BackgroundProgram()' - starts argv[0] (a path) in 'cwd' with 'env' laid over this
    // program's environment; standard output and error go to 'cwd'/<name>.err.
    BackgroundProgram(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::map<std::string, std::string>& env = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    int ExitCode() const { return exitCode_; }   // -1 while running or after a signal
    std::string Errors() const;                  // what it wrote so far

    void Signal(int signalNumber);
    // 'WaitForEnd()' - waits until it has ended; false when the time ran out.
    bool WaitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // 'Stop()' - SIGTERM, then SIGKILL when it has not ended within the time.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    std::string errFile_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

// 'UnattendedEnvironment()' - what a window program of the suite needs to run in a test with
// nobody at it: drive C: in 'driveC' (its home too), notices on standard error instead of boxes,
// the offscreen platform, and Qt's runtime folder in 'runtimeDir'.
std::map<std::string, std::string> UnattendedEnvironment(const std::string& driveC, const std::string& runtimeDir);

// 'Accepts()' - whether something accepts TCP connections on the loopback port.
bool Accepts(int port);

}  // namespace testsupport

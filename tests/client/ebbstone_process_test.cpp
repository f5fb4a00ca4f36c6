// The running EBBSTONE program: on the bundled settings it starts quietly; without a settings
// file it gives its one notice and runs on; the end of the session closes it.
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// 'Client' - ebbstone running in the background, offscreen, notices on standard error.
class Client {
public:
    Client(const std::string& cwd, const std::string& driveC) : errFile_(cwd + "/stderr.txt")
    {
        std::string program = Program("ebbstone");
        std::string runtime = driveC + "/run";   // Qt wants its runtime folder private
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::chdir(cwd.c_str());
            ::setenv("WIN16_DRIVE_C", driveC.c_str(), 1);
            ::setenv("WIN16_NOTICES", "stderr", 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("HOME", driveC.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            int err = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ::dup2(err, 2);
            char* argv[] = {program.data(), nullptr};
            ::execv(argv[0], argv);
            ::_exit(127);
        }
    }
    ~Client()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    std::string Err() const { return FileExists(errFile_) ? ReadFile(errFile_) : ""; }
    bool Running()
    {
        if (ended_)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return !ended_;
    }
    // 'Terminate()' - SIGTERM, as at the end of a session; the exit code, -1 when it did not end.
    int Terminate()
    {
        ::kill(pid_, SIGTERM);
        WaitUntil([&] { return !Running(); }, 10s);
        return ended_ ? exitCode_ : -1;
    }

private:
    std::string errFile_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

TEST(EbbstoneProgram, OnTheBundledSettingsItStartsWithoutANoticeAndEndsWithTheSession)
{
    TempDir cwd;
    TempDir drive;
    std::filesystem::copy_file(SourcePath("data/ebbstone.ini"), cwd / "ebbstone.ini");
    Client client(cwd.path(), drive.path());
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Err(), "");
    EXPECT_EQ(client.Terminate(), 0);
}

TEST(EbbstoneProgram, WithoutASettingsFileItWarnsOnceAndRunsOn)
{
    TempDir cwd;
    TempDir drive;
    Client client(cwd.path(), drive.path());
    EXPECT_TRUE(WaitUntil([&] { return client.Err().find("Warning: Ini file not found.") != std::string::npos; }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Err(), "ebbstone: Warning: Ini file not found.\n") << "the program's name as caption";
    EXPECT_EQ(client.Terminate(), 0);
    EXPECT_FALSE(FileExists(cwd / "ebbstone.ini")) << "nothing is written without Save";
}

}  // namespace

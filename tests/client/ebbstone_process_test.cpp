// The running EBBSTONE program: on the bundled settings it starts quietly; without a settings
// file it gives its one notice and runs on; the end of the session closes it.
#include "tests/support/background_program.h"
#include "tests/support/test_support.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// 'PrivateFolder()' - the folder, made when missing, that only its owner may enter.
std::string PrivateFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// 'Client' - ebbstone running in the background, offscreen, notices on standard error; Qt wants
// its runtime folder private.
class Client : public BackgroundProgram {
public:
    Client(const std::string& cwd, const std::string& driveC)
        : BackgroundProgram({Program("ebbstone")}, cwd, UnattendedEnvironment(driveC, PrivateFolder(driveC + "/run")))
    {
    }
    // 'Terminate()' - SIGTERM, as at the end of a session; the exit code, -1 when it did not end.
    int Terminate()
    {
        Signal(SIGTERM);
        return WaitForEnd(10s) ? ExitCode() : -1;
    }
};

TEST(EbbstoneProgram, OnTheBundledSettingsItStartsWithoutANoticeAndEndsWithTheSession)
{
    TempDir cwd;
    TempDir drive;
    std::filesystem::copy_file(SourcePath("data/ebbstone.ini"), cwd / "ebbstone.ini");
    Client client(cwd.path(), drive.path());
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Errors(), "");
    EXPECT_EQ(client.Terminate(), 0);
}

TEST(EbbstoneProgram, WithoutASettingsFileItWarnsOnceAndRunsOn)
{
    TempDir cwd;
    TempDir drive;
    Client client(cwd.path(), drive.path());
    EXPECT_TRUE(WaitUntil([&] { return client.Errors().find("Warning: Ini file not found.") != std::string::npos; }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Errors(), "ebbstone: Warning: Ini file not found.\n") << "the program's name as caption";
    EXPECT_EQ(client.Terminate(), 0);
    EXPECT_FALSE(FileExists(cwd / "ebbstone.ini")) << "nothing is written without Save";
}

}  // namespace

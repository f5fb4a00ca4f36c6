// The program thread behind WinExec: one thread starts and reaps every program; a process or a
// thread that cannot be made ends nothing, and starts work again once they can be made.
#include "platform/win/exec.h"

#include "tests/support/limited_child.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <fstream>
#include <string>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A program that marks its run in the file its first word names (when it can make the file)
// and then sleeps for as many seconds as its second word says.
constexpr char kNapScript[] = "#!/bin/sh\n: > \"$1\"\nexec /bin/sleep \"$2\"\n";
constexpr mode_t kOpenToAll = 0777;

// 'NapFixture' - C:\BIN\NAP on a drive of the test; its folder is open to the user nobody.
struct NapFixture : ::testing::Test {
    DriveSandbox drive;
    std::string dir = drive.host("BIN");
    void SetUp() override
    {
        mkdir(dir.c_str(), kOpenToAll);
        chmod(dir.c_str(), kOpenToAll);
        WriteFile(dir + "/NAP", kNapScript);
        chmod((dir + "/NAP").c_str(), 0755);
    }
    // 'Mark()' - the host path of the mark file of that name.
    std::string Mark(const std::string& name) const { return dir + "/" + name; }
    // 'Nap()' - starts NAP with the mark and the seconds; WinExec's result.
    UINT Nap(const std::string& mark, int seconds) const
    {
        return WinExec(("C:\\BIN\\NAP " + Mark(mark) + " " + std::to_string(seconds)).c_str(), SW_SHOWNORMAL);
    }
    // 'Ran()' - whether the program with that mark has run (waits a while for it).
    bool Ran(const std::string& mark) const { return WaitUntil([&] { return FileExists(Mark(mark)); }, 5s); }
};

// 'AllReaped()' - whether every child of this process has been reaped within a while.
bool AllReaped()
{
    return WaitUntil([] { return CountChildren() == 0; }, 10s);
}

// 'VirtualMemoryBytes()' - the address space this process uses now.
rlim_t VirtualMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stol(line.substr(7))) * 1024;
    return 0;
}

// 'DefaultThreadStack()' - the stack size a new thread gets.
std::size_t DefaultThreadStack()
{
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

// 'ThreadCanBeMade()' - whether this process can make a thread now.
bool ThreadCanBeMade()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TEST_F(NapFixture, AProcessThatCannotBeMadeGivesOutOfMemoryAndTheNextStartRunsOnceItCan)
{
    // As nobody with a process limit of 0, neither the program thread nor the program can be
    // made: WinExec returns 8 and the caller goes on; with the limit lifted the next start runs.
    std::string report = RunInChild([&] {
        if (!BecomeNobody()) return std::string("could not become nobody");
        std::string out;
        if (!SetSoftLimit(RLIMIT_NPROC, 0)) return std::string("no process limit");
        out += std::to_string(Nap("first", 0));
        out += FileExists(Mark("first")) ? " first ran" : "";
        if (!LiftSoftLimit(RLIMIT_NPROC)) return out + " limit not lifted";
        out += " " + std::to_string(Nap("second", 0));
        out += Ran("second") ? " ran" : " did not run";
        out += AllReaped() ? " reaped" : " not reaped";
        return out;
    });
    EXPECT_EQ(report, "8 33 ran reaped");
}

TEST_F(NapFixture, WithoutItsThreadAProgramStartsFromTheCallerAndIsReapedByALaterStart)
{
    // An address space too small for a thread's stack but large enough for a start: the program
    // starts from the caller's thread; its end is reaped at the next start, from the program
    // thread made then.
    std::string report = RunInChild([&] {
        const rlim_t room = DefaultThreadStack() / 2;
        if (room == 0 || !SetSoftLimit(RLIMIT_AS, VirtualMemoryBytes() + room)) return std::string("no memory limit");
        if (ThreadCanBeMade()) return std::string("skip: a thread can be made under the limit");
        std::string out = std::to_string(Nap("first", 0));
        out += Ran("first") ? " ran" : " did not run";
        if (!LiftSoftLimit(RLIMIT_AS)) return out + " limit not lifted";
        out += " " + std::to_string(Nap("second", 0));
        out += Ran("second") ? " ran" : " did not run";
        out += AllReaped() ? " reaped" : " not reaped";
        return out;
    });
    if (report.rfind("skip:", 0) == 0) GTEST_SKIP() << report;
    EXPECT_EQ(report, "33 ran 33 ran reaped");
}

TEST_F(NapFixture, FiftyRunningProgramsShareOneThreadThatReapsThemAll)
{
    // The first start makes the program thread.
    ASSERT_EQ(Nap("first", 0), 33u);
    ASSERT_TRUE(Ran("first"));
    ASSERT_TRUE(AllReaped());
    const int threads = CountThreads();

    // Fifty programs running at once: no thread more, and every one reaped after its end.
    constexpr int kPrograms = 50;
    for (int i = 0; i < kPrograms; ++i)
        ASSERT_EQ(Nap("nap" + std::to_string(i), 2), 33u) << "start " << i;
    for (int i = 0; i < kPrograms; ++i)
        ASSERT_TRUE(Ran("nap" + std::to_string(i))) << "program " << i;
    EXPECT_EQ(CountThreads(), threads);
    EXPECT_GT(CountChildren(), 0);   // still sleeping
    EXPECT_TRUE(AllReaped());
    EXPECT_EQ(CountThreads(), threads);
}

TEST_F(NapFixture, ProgramsStartedWithoutADescriptorLeftAreReapedAllTheSame)
{
    // No descriptor left for the process descriptors that the program thread watches: the
    // programs start, and their ends are found all the same.
    std::string report = RunInChild([&] {
        std::string out = std::to_string(Nap("first", 0));
        out += Ran("first") && AllReaped() ? " reaped" : " not reaped";
        const int lowestFree = dup(0);
        close(lowestFree);
        if (!SetSoftLimit(RLIMIT_NOFILE, static_cast<rlim_t>(lowestFree))) return out + " no descriptor limit";
        if (dup(0) >= 0) return out + " a descriptor could be made";
        for (int i = 0; i < 5; ++i)
            out += " " + std::to_string(Nap("nap" + std::to_string(i), 0));
        out += AllReaped() ? " reaped" : " not reaped";
        return out;
    });
    EXPECT_EQ(report, "33 reaped 33 33 33 33 33 reaped");
}

}  // namespace

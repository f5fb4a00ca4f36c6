// The launcher frame: command-line words, settings, the log and exit codes of the four launchers.
#include "tests/launchers/launcher_fixture.h"
#include "tests/support/special_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

using namespace testsupport;

namespace {

const char* const kLaunchers[] = {"dx_cook", "qx_cook", "dx_bin", "qx_bin"};

// 'SettingsOf()' - the settings file of a launcher and a text naming its log "c:\run.log".
std::pair<std::string, std::string> LogToRunLog(const std::string& launcher)
{
    if (launcher == "qx_cook")
        return {"tabmend.ini", "[general]\r\nlogfile=c:\\run.log\r\n"};
    if (launcher == "qx_bin")
        return {"filters.ini", "[qx_bin]\r\nlogfile=c:\\run.log\r\n"};
    return {"filters.ini", "[dx_bin]\r\nlogfile=c:\\run.log\r\n"};
}

}  // namespace

TEST_F(LauncherTest, WrongWordCountsAreRefusedAndLoggedWithTheFileUntouched)
{
    struct Case {
        const char* what;
        std::vector<std::string> words;
    } cases[] = {
        {"no words", {}},
        {"two words", {"C:\\SPOOL\\12345678.DAT", "printer"}},
        {"five words", {"C:\\SPOOL\\12345678.DAT", "printer", "LPT1:", "opt", "more"}},
        {"an options text with a blank", {"C:\\SPOOL\\12345678.DAT", "printer", "LPT1:", "-o a"}},
        {"blank words only", {" ", "\t"}},
    };
    for (const char* launcher : kLaunchers) {
        auto [file, text] = LogToRunLog(launcher);
        WriteSettings(file, text);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(launcher) + ": " + c.what);
            std::string job = Job("12345678.DAT", "a\tb\n");
            WriteFile(Host("run.log"), "earlier line\r\n");
            auto result = Launch(launcher, c.words);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(LogOf("run.log"), "earlier line\r\nInvalid number of parameters.\r\n");
            EXPECT_EQ(ReadFile(Host("SPOOL/12345678.DAT")), "a\tb\n");
        }
    }
}

TEST_F(LauncherTest, AMissingFileGivesOneEmptyLogLineAndExitCode1)
{
    for (const char* launcher : kLaunchers) {
        SCOPED_TRACE(launcher);
        auto [file, text] = LogToRunLog(launcher);
        WriteSettings(file, text);
        WriteFile(Host("run.log"), "kept\r\n");
        auto result = Launch(launcher, {"C:\\SPOOL\\MISSING.DAT", "printer", "LPT1:"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LogOf("run.log"), "kept\r\n\r\n");
    }
}

// A FIFO, a folder, a Unix socket or a device named as the file is no file: the launcher logs
// the empty line and ends with exit code 1 at once (nobody is at the FIFO's other end).
TEST_F(LauncherTest, APrintFileThatIsNoFileIsMissingAndHoldsNoLauncher)
{
    SpecialNames specials(Host("SPOOL"));
    for (const SpecialName& name : specials.all()) {
        const std::string job = name.own ? "C:\\SPOOL\\" + std::filesystem::path(name.host).filename().string() : name.host;
        for (const char* launcher : kLaunchers) {
            SCOPED_TRACE(std::string(launcher) + " on " + name.what + " " + job);
            auto [file, text] = LogToRunLog(launcher);
            WriteSettings(file, text);
            WriteFile(Host("run.log"), "kept\r\n");
            auto result = Launch(launcher, {job, "printer", "LPT1:"});
            EXPECT_FALSE(result.timedOut);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(LogOf("run.log"), "kept\r\n\r\n");
        }
    }
    EXPECT_TRUE(specials.Unchanged());
}

// A log that is a FIFO cannot be opened: the failed log operation ends the launcher, before
// it looks at the file, instead of an open that waits for a reader for ever.
TEST_F(LauncherTest, ALogThatIsAFifoEndsTheLauncherAtOnce)
{
    ASSERT_TRUE(MakeFifo(Host("pipe.log")));
    WriteSettings("filters.ini", "[dx_bin]\r\nlogfile=c:\\PIPE.LOG\r\n");
    std::string job = Job("12345678.DAT", "a\tb\n");
    auto result = Launch("dx_cook", {job, "printer", "LPT1:"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err, "");
    EXPECT_EQ(ReadFile(Host("SPOOL/12345678.DAT")), "a\tb\n");
    EXPECT_TRUE(IsKind(Host("pipe.log"), SpecialKind::Fifo));
}

TEST_F(LauncherTest, ThreeAndFourWordsAreAcceptedAlikeAndDollarsBecomeBlanks)
{
    // A trace of the printing calls shows the printer name the launcher took from its words.
    struct Case {
        const char* launcher;
        std::vector<std::string> words;
        const char* traced;
    } cases[] = {
        {"dx_bin", {"C:\\SPOOL\\J.DAT", "Office$Laser$4", "LPT1:"}, "CreateDC Office Laser 4,LPT1:\n"},
        {"dx_bin", {"C:\\SPOOL\\J.DAT", "Office$Laser$4", "LPT1:", "options"}, "CreateDC Office Laser 4,LPT1:\n"},
        {"dx_bin", {"C:\\SPOOL\\J.DAT", "plain", "LPT2:"}, "CreateDC plain,LPT2:\n"},
        {"qx_bin", {"C:\\SPOOL\\J.DAT", "$Two$$Blanks", "LPT1:"}, "SpoolFile  Two  Blanks,LPT1:\n"},
        {"qx_bin", {"C:\\SPOOL\\J.DAT", "x", "LPT1:", "opt"}, "SpoolFile x,LPT1:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.launcher) + " " + c.words[1] + " " + std::to_string(c.words.size()));
        Job("J.DAT", "data");
        std::filesystem::remove(Host("trace"));
        auto result = Launch(c.launcher, c.words, {{"WIN16_PRINT_TRACE", Host("trace")}});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LogOf("trace"), c.traced);
        EXPECT_EQ(ReadFile(Host("SPOOL/J.DAT")), "data");   // nothing printed on LPT1:, the file stays
    }
}

TEST_F(LauncherTest, WithoutSettingsEachLauncherLogsToItsDefaultLog)
{
    std::filesystem::create_directories(Host("tmp"));
    struct Case {
        const char* launcher;
        const char* log;
    } cases[] = {
        {"dx_cook", "dx_bin.log"},
        {"dx_bin", "dx_bin.log"},
        {"qx_bin", "qx_bin.log"},
        {"qx_cook", "tmp/tabmend.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launcher);
        std::filesystem::remove(Host(c.log));
        auto result = Launch(c.launcher, {"too", "few"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LogOf(c.log), "Invalid number of parameters.\r\n");
    }
}

TEST_F(LauncherTest, ALogThatCannotBeOpenedIsReportedAndEndsTheLauncherBeforeTheFileIsTouched)
{
    // QX_COOK's default log lies in C:\TMP, which does not exist here.
    std::string job = Job("12345678.DAT", "a\tb\n");
    auto result = Launch("qx_cook", {job, "printer", "LPT1:"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err, "");
    EXPECT_EQ(ReadFile(Host("SPOOL/12345678.DAT")), "a\tb\n");

    // The same before the command line is looked at.
    result = Launch("qx_cook", {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(FileExists(Host("tmp")));

    // A read-only log stays as it is.
    WriteSettings("filters.ini", "[dx_bin]\r\nlogfile=c:\\locked.log\r\n");
    WriteFile(Host("locked.log"), "old\r\n");
    chmod(Host("locked.log").c_str(), 0444);
    result = Launch("dx_bin", {job, "printer", "LPT1:"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(LogOf("locked.log"), "old\r\n");
    EXPECT_EQ(ReadFile(Host("SPOOL/12345678.DAT")), "a\tb\n");
}

TEST_F(LauncherTest, ALogfileValueLongerThan255CharactersIsCutToItsFirst255)
{
    // "c:\" and a name of 252 characters fill the 255; what follows is not part of the path.
    std::string name = std::string(248, 'L') + ".log";
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\" + name + "-beyond\r\n");
    auto result = Launch("qx_bin", {"too", "few"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(LogOf(name), "Invalid number of parameters.\r\n");
    EXPECT_FALSE(FileExists(Host(name + "-beyond")));
}

TEST_F(LauncherTest, AnEmptyLogfileValueLogsToStandardOutput)
{
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=\r\n");
    std::string job = Job("12345678.DAT", "data");
    auto result = Launch("qx_bin", {job, "printer", "LPT1:"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "Error printing C:\\SPOOL\\12345678.DAT . Code 65535\r\n");
    EXPECT_FALSE(FileExists(Host("qx_bin.log")));
}

TEST_F(LauncherTest, FiftyLaunchersAtOnceOnOneLogLoseNoLine)
{
    constexpr int kLaunches = 50;
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\shared.log\r\n");
    WriteFile(Host("shared.log"), "first\r\n");
    std::set<std::string> expected = {"first"};
    std::vector<std::string> jobs;
    for (int i = 0; i < kLaunches; ++i) {
        jobs.push_back(Job("JOB" + std::to_string(i) + ".DAT", "data"));
        expected.insert("Error printing " + jobs.back() + " . Code 65535");
    }
    std::vector<std::thread> threads;
    std::vector<int> exitCodes(kLaunches, -2);
    for (int i = 0; i < kLaunches; ++i)
        threads.emplace_back([&, i] { exitCodes[i] = Launch("qx_bin", {jobs[i], "printer", "LPT1:"}).exitCode; });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::count(exitCodes.begin(), exitCodes.end(), 0), kLaunches);

    std::istringstream log(LogOf("shared.log"));
    std::multiset<std::string> lines;
    for (std::string line; std::getline(log, line);) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << line;
        line.pop_back();
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

// The launchers' printing steps against a private CUPS scheduler: pass-through in blocks of
// 2048 bytes, conversion first for the converting launchers, the spooler hand-off and its log line.
#include "tests/launchers/launcher_fixture.h"

#include "tests/support/cups_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>

using namespace testsupport;

namespace {

// 'Bytes()' - 'size' bytes of every value, NULs and form feeds among them.
std::string Bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 256) % 256);
    if (size > 10)
        bytes[5] = '\f', bytes[6] = '\0', bytes[7] = '\n', bytes[8] = '\t';
    return bytes;
}

// 'Blocks()' - the trace lines of a pass-through document with the given block sizes.
std::string Blocks(const std::string& device, const std::string& port, const std::string& document,
                   const std::vector<int>& sizes)
{
    std::string trace = "CreateDC " + device + "," + port + "\nEPSPRINTING 1\nStartDoc " + document + "\n";
    for (int size : sizes)
        trace += "PASSTHROUGH " + std::to_string(size) + "\n";
    return trace + "EndDoc\n";
}

}  // namespace

TEST_F(LauncherTest, DxBinSendsTheFileInBlocksOf2048BytesUnchangedAndDeletesIt)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("dx_blocks"));
    WriteSettings("filters.ini", "[dx_bin]\r\nlogfile=c:\\dx.log\r\n");
    WriteFile(Host("dx.log"), "old\r\n");
    struct Case {
        std::size_t size;
        std::vector<int> blocks;
    } cases[] = {
        {5000, {2048, 2048, 904}},
        {4096, {2048, 2048, 0}},
        {0, {0}},
        {2048, {2048, 0}},
        {1, {1}},
    };
    std::size_t printed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes = Bytes(c.size);
        std::string job = Job("12345678.DAT", bytes);
        std::filesystem::remove(Host("trace"));
        auto result = Launch("dx_bin", {job, "dx_blocks", "CUPS:dx_blocks"}, {{"WIN16_PRINT_TRACE", Host("trace")}});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LogOf("trace"), Blocks("dx_blocks", "CUPS:dx_blocks", "12345678.DAT", c.blocks));
        EXPECT_FALSE(FileExists(Host("SPOOL/12345678.DAT")));
        EXPECT_EQ(LogOf("dx.log"), "old\r\n");
        if (c.size == 0)
            continue;   // nothing to print: no job reaches the queue
        ++printed;
        ASSERT_TRUE(cups->WaitForJobs("dx_blocks", printed));
        EXPECT_EQ(cups->Jobs("dx_blocks").back().bytes, bytes);
        EXPECT_EQ(cups->Jobs("dx_blocks").back().title, "12345678.DAT");
    }
    EXPECT_EQ(cups->Jobs("dx_blocks").size(), printed);
}

TEST_F(LauncherTest, DxLaunchersKeepTheFileWhenThereIsNoRawPathOrTheFileCannotBeOpened)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("dx_keep"));
    ASSERT_TRUE(cups->AddQueue("dx_reject"));
    ASSERT_TRUE(cups->Lp({"cupsreject", "dx_reject"}));
    WriteSettings("filters.ini", "[dx_bin]\r\nlogfile=c:\\dx.log\r\n");
    WriteFile(Host("dx.log"), "old\r\n");
    struct Case {
        const char* launcher;
        const char* port;
    } cases[] = {
        {"dx_bin", "LPT1:"},
        {"dx_bin", "CUPS:no_such_queue"},
        {"dx_cook", "LPT1:"},
        {"dx_bin", "CUPS:dx_reject"},   // the queue exists and refuses the job: it did not print
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.launcher) + " " + c.port);
        std::string job = Job("12345678.DAT", "abc");
        auto result = Launch(c.launcher, {job, "printer", c.port});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_TRUE(FileExists(Host("SPOOL/12345678.DAT")));
        EXPECT_EQ(LogOf("dx.log"), "old\r\n");
    }

    // A file that exists and that opening for reading fails on (also for root): this process
    // holds a write lease on it, so an open by another program is refused rather than waiting
    // for the lease to be given up. (This process is told of the refused open by SIGIO.)
    std::string leasedPath = Host("SPOOL/LEASED.DAT");
    WriteFile(leasedPath, "abc");
    auto oldHandler = signal(SIGIO, SIG_IGN);
    int fd = open(leasedPath.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fcntl(fd, F_SETLEASE, F_WRLCK), 0) << "no write lease on a local file";
    auto result = Launch("dx_bin", {"C:\\SPOOL\\LEASED.DAT", "printer", "CUPS:dx_keep"});
    fcntl(fd, F_SETLEASE, F_UNLCK);
    close(fd);
    signal(SIGIO, oldHandler);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(leasedPath), "abc");
    EXPECT_EQ(LogOf("dx.log"), "old\r\n");
    EXPECT_TRUE(cups->Jobs("dx_keep").empty());
    EXPECT_TRUE(cups->Jobs("dx_reject").empty());
}

TEST_F(LauncherTest, ConvertingLaunchersConvertWithTheirSettingsBeforePrinting)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("cook_q"));
    const std::string text = "a\tb\nc\r\n";
    struct Case {
        const char* launcher;
        const char* settingsFile;
        const char* section;
        const char* values;   // settings lines of the conversion section
        std::string printed;
    } cases[] = {
        {"dx_cook", "filters.ini", "qx_cook", "", "a     b\r\nc\r\r\n"},
        {"dx_cook", "filters.ini", "qx_cook", "spacesbytab=-3\r\n", "a     b\r\nc\r\r\n"},
        {"dx_cook", "filters.ini", "qx_cook", "spacesbytab=35\r\n", "a" + std::string(20, ' ') + "b\r\nc\r\r\n"},
        {"dx_cook", "filters.ini", "qx_cook", "spacesbytab=20\r\n", "a" + std::string(20, ' ') + "b\r\nc\r\r\n"},
        {"dx_cook", "filters.ini", "qx_cook", "spacesbytab=0\r\nconvertlf=7\r\n", "a\tb\r\nc\r\r\n"},
        {"dx_cook", "filters.ini", "qx_cook", "spacesbytab=2\r\nconvertlf=-1\r\n", "a  b\nc\r\n"},
        {"qx_cook", "tabmend.ini", "general", "spacesbytab=1\r\nconvertlf=0\r\n", "a b\nc\r\n"},
        {"qx_cook", "tabmend.ini", "general", "", "a     b\r\nc\r\r\n"},
    };
    std::size_t jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.launcher) + " [" + c.section + "] " + c.values);
        bool dx = std::string(c.launcher) == "dx_cook";
        WriteSettings(c.settingsFile, std::string("[") + c.section + "]\r\n" + c.values +
                                          (dx ? "[dx_bin]\r\nlogfile=c:\\dx.log\r\n" : "logfile=c:\\qx.log\r\n"));
        std::string job = Job("12345678.DAT", text);
        auto result = Launch(c.launcher, {job, "cook_q", "CUPS:cook_q"});
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_TRUE(cups->WaitForJobs("cook_q", ++jobs));
        EXPECT_EQ(cups->Jobs("cook_q").back().bytes, c.printed);
        // The converted file went to the printer and is gone (the DX launchers delete it, the
        // spooler consumes it); the conversion's temporary file was renamed over it.
        EXPECT_FALSE(FileExists(Host("SPOOL/12345678.DAT")));
        EXPECT_FALSE(FileExists(Host("SPOOL/12345678.tmp")));
    }
}

TEST_F(LauncherTest, QxLaunchersSpoolWithTheirTitlesAndLogTheFullPath)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("qx_q"));
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    WriteSettings("tabmend.ini", "[general]\r\nlogfile=c:\\qx.log\r\nconvertlf=0\r\nspacesbytab=0\r\n");
    struct Case {
        const char* launcher;
        const char* title;
    } cases[] = {
        {"qx_bin", "Printing C:\\SPOOL\\"},
        {"qx_cook", "Printing C:\\SPOOL\\12345678.DAT"},
    };
    std::string bytes = Bytes(3000);
    std::size_t jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launcher);
        WriteFile(Host("qx.log"), "");
        std::string job = Job("12345678.DAT", bytes);
        auto result = Launch(c.launcher, {job, "qx_q", "CUPS:qx_q"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LogOf("qx.log"), "File C:\\SPOOL\\12345678.DAT printed Ok!\r\n");
        // The launcher waited for the job: it is printed by the time the launcher has ended, and
        // the spooler has consumed the file.
        EXPECT_FALSE(FileExists(Host("SPOOL/12345678.DAT")));
        auto printed = cups->Jobs("qx_q");
        ASSERT_EQ(printed.size(), ++jobs);
        EXPECT_EQ(printed.back().title, c.title);
        EXPECT_EQ(printed.back().bytes, bytes);
    }
}

TEST_F(LauncherTest, TheSuccessLineIsWrittenOnlyAfterTheJobHasFinished)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("held_q"));
    ASSERT_TRUE(cups->Lp({"cupsdisable", "held_q"}));
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    std::string job = Job("12345678.DAT", "held job");
    auto launch = std::async(std::launch::async, [&] { return Launch("qx_bin", {job, "held_q", "CUPS:held_q"}); });

    // While the queue is stopped the job stays pending and the launcher waits without a log line;
    // the spooler keeps the file as long as the job is not over.
    ASSERT_TRUE(WaitUntil([&] { return cups->ActiveJobs() == 1; }));
    EXPECT_EQ(launch.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
    EXPECT_EQ(LogOf("qx.log"), "");
    EXPECT_EQ(ReadFile(Host("SPOOL/12345678.DAT")), "held job");

    ASSERT_TRUE(cups->Lp({"cupsenable", "held_q"}));
    auto result = launch.get();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(LogOf("qx.log"), "File C:\\SPOOL\\12345678.DAT printed Ok!\r\n");
    ASSERT_EQ(cups->Jobs("held_q").size(), 1u);
    EXPECT_EQ(cups->Jobs("held_q")[0].bytes, "held job");
    EXPECT_FALSE(FileExists(Host("SPOOL/12345678.DAT")));
}

TEST_F(LauncherTest, JobsThroughEachQxLauncherAtOnceAllPrintAndLeaveNoDataFile)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    WriteSettings("tabmend.ini", "[general]\r\nlogfile=c:\\qx.log\r\nconvertlf=0\r\nspacesbytab=0\r\n");
    struct Burst {
        const char* launcher;
        int jobs;
    };
    // 200 at once are twice the connections the scheduler serves at once: the hand-offs
    // that find it busy wait for their turn instead of failing.
    const Burst bursts[] = {{"qx_bin", 30}, {"qx_cook", 30}, {"qx_bin", 200}};
    for (const Burst& burst : bursts) {
        SCOPED_TRACE(std::string(burst.launcher) + " x " + std::to_string(burst.jobs));
        std::string queue = std::string(burst.launcher) + "_many_" + std::to_string(burst.jobs) + "_q";
        ASSERT_TRUE(cups->AddQueue(queue));
        WriteFile(Host("qx.log"), "");

        // All launchers at once, as the server starts one for every job it receives.
        std::vector<std::string> sent;
        std::vector<std::future<ProcessResult>> launches;
        for (int i = 0; i < burst.jobs; ++i) {
            sent.push_back(Bytes(1000 + static_cast<std::size_t>(i)));   // each job of its own length
            std::string job = Job(std::to_string(10000000 + i) + ".DAT", sent.back());
            launches.push_back(std::async(std::launch::async, [&, job] {
                return Launch(burst.launcher, {job, queue, "CUPS:" + queue});
            }));
        }
        for (auto& launch : launches)
            EXPECT_EQ(launch.get().exitCode, 0);

        // Every job printed with its own bytes; every file consumed, every line a success.
        std::vector<std::string> printed;
        for (const auto& job : cups->Jobs(queue))
            printed.push_back(job.bytes);
        std::sort(printed.begin(), printed.end());
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(printed.size(), sent.size());
        EXPECT_TRUE(printed == sent) << "the printed jobs are not the bytes sent";
        EXPECT_TRUE(std::filesystem::is_empty(Host("SPOOL")));
        std::string log = LogOf("qx.log");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), burst.jobs);
        EXPECT_EQ(log.find("Error"), std::string::npos) << log.substr(0, 2000);
    }
}

TEST_F(LauncherTest, AQxLauncherLeavesTheFileOfAJobThePrinterAborted)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("qx_abort_q"));
    std::filesystem::remove_all(cups->OutputDir("qx_abort_q"));   // the printer fails every job
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    WriteFile(Host("qx.log"), "");
    std::string job = Job("12345678.DAT", "aborted job");
    auto result = Launch("qx_bin", {job, "qx_abort_q", "CUPS:qx_abort_q"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(LogOf("qx.log"), "File C:\\SPOOL\\12345678.DAT printed Ok!\r\n");   // the wait is over
    EXPECT_EQ(ReadFile(Host("SPOOL/12345678.DAT")), "aborted job");
    EXPECT_EQ(cups->ActiveJobs(), 0);
}

TEST_F(LauncherTest, TheTestButtonsCopyOutsideTheSpoolFolderIsConsumedAndTheTestPageStays)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("qx_test_q"));
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    std::filesystem::create_directories(Host("PROG"));
    WriteFile(Host("PROG/test.prn"), "test page\f");
    WriteFile(Host("PROG/test.prx"), "test page\f");   // the copy the setup dialog hands over
    auto result = Launch("qx_bin", {"C:\\PROG\\test.prx", "qx_test_q", "CUPS:qx_test_q"});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(cups->Jobs("qx_test_q").size(), 1u);
    EXPECT_EQ(cups->Jobs("qx_test_q")[0].bytes, "test page\f");
    EXPECT_FALSE(FileExists(Host("PROG/test.prx")));
    EXPECT_EQ(ReadFile(Host("PROG/test.prn")), "test page\f");
}

TEST_F(LauncherTest, ARefusedHandOffLogsTheErrorCodeAsUnsigned16BitAndKeepsTheFile)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    WriteSettings("filters.ini", "[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    WriteSettings("tabmend.ini", "[general]\r\nlogfile=c:\\qx.log\r\n");
    struct Case {
        const char* what;
        const char* launcher;
        const char* port;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"unknown printer", "qx_bin", "CUPS:no_such_queue", {}},
        {"unknown printer", "qx_cook", "CUPS:no_such_queue", {}},
        {"no scheduler", "qx_bin", "CUPS:any", {{"CUPS_SERVER", Host("none.sock")}}},
        {"a printer that refuses jobs", "qx_bin", "CUPS:qx_refusing_q", {}},
        {"a printer that refuses jobs", "qx_cook", "CUPS:qx_refusing_q", {}},
    };
    ASSERT_TRUE(cups->AddQueue("qx_refusing_q"));
    ASSERT_TRUE(cups->Lp({"cupsreject", "qx_refusing_q"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.launcher) + ": " + c.what);
        WriteFile(Host("qx.log"), "");
        std::string job = Job("12345678.DAT", "data");
        auto result = Launch(c.launcher, {job, "printer", c.port}, c.env);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LogOf("qx.log"), "Error printing C:\\SPOOL\\12345678.DAT . Code 65535\r\n");
        EXPECT_EQ(ReadFile(Host("SPOOL/12345678.DAT")), "data");
    }
}

TEST_F(LauncherTest, AJobTitleAndALogLineLongerThan255CharactersAreCut)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("long_q"));
    WriteSettings("tabmend.ini", "[general]\r\nlogfile=c:\\qx.log\r\n");
    std::string job = Job(std::string(242, 'N') + ".DAT", "long");   // a path of 255 characters
    ASSERT_EQ(job.size(), 255u);
    auto result = Launch("qx_cook", {job, "long_q", "CUPS:long_q"});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(cups->Jobs("long_q").size(), 1u);
    EXPECT_EQ(cups->Jobs("long_q")[0].title, ("Printing " + job).substr(0, 255));
    EXPECT_EQ(LogOf("qx.log"), ("File " + job + " printed Ok!").substr(0, 255) + "\r\n");
}

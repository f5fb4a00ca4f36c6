// A job's whole road: rlpr sends it to TARNWICK, whose queue starts DX_BIN or QX_BIN, and the
// bytes come out of the private CUPS scheduler's queue unchanged.
#include "tests/launchers/launcher_fixture.h"

#include "tests/support/background_program.h"
#include "tests/support/cups_fixture.h"

#include <filesystem>
#include <regex>

using namespace testsupport;

TEST_F(LauncherTest, AJobSentWithRlprToTarnwickLeavesTheCupsQueueByteExact)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("e2e_q"));
    int port = FreePort();
    WriteSettings("tarnwick.ini", "[server]\r\nport=" + std::to_string(port) +
                                      "\r\nshowclosedialog=0\r\nuselogfile=1\r\nspooldir=C:\\TMP\r\n"
                                      "[queue1]\r\nname=raw\r\nlaunch=" + Program("dx_bin") +
                                      "\r\ndriver=e2e_q\r\nport=CUPS:e2e_q\r\n"
                                      "[queue2]\r\nname=spool\r\nlaunch=" + Program("qx_bin") +
                                      "\r\ndriver=e2e_q\r\nport=CUPS:e2e_q\r\n");
    WriteSettings("filters.ini", "[dx_bin]\r\nlogfile=c:\\dx.log\r\n[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i % 251);
    bytes += "\f\0\r\n";
    std::string job = Host("job.prn");
    WriteFile(job, bytes);

    BackgroundProgram server({Program("tarnwick")}, Host(""),
                             {{"QT_QPA_PLATFORM", "offscreen"}, {"WIN16_NOTICES", "stderr"}});
    ASSERT_TRUE(WaitUntil([&] { return Accepts(port); })) << "TARNWICK does not listen: " << server.Errors();

    // Through DX_BIN: the bytes as they were sent, and the spool file gone.
    auto sent = RunProcess({"/usr/bin/rlpr", "-N", "-Praw@127.0.0.1", "--port=" + std::to_string(port), job});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("e2e_q", 1));
    EXPECT_EQ(cups->Jobs("e2e_q")[0].bytes, bytes);
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& entry : std::filesystem::directory_iterator(Host("TMP")))
            if (entry.path().extension() == ".dat")
                return false;
        return true;
    }));
    EXPECT_EQ(LogOf("dx.log"), "");

    // Through QX_BIN: the bytes again, and the log line with the spool file's full path.
    sent = RunProcess({"/usr/bin/rlpr", "-N", "-Pspool@127.0.0.1", "--port=" + std::to_string(port), job});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("e2e_q", 2));
    EXPECT_EQ(cups->Jobs("e2e_q")[1].bytes, bytes);
    EXPECT_EQ(cups->Jobs("e2e_q")[1].title.rfind("Printing ", 0), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !LogOf("qx.log").empty(); }));
    EXPECT_TRUE(std::regex_match(LogOf("qx.log"), std::regex(R"(File .*\\[0-9]{8}\.dat printed Ok!\r\n)",
                                                              std::regex::icase)))
        << LogOf("qx.log");
}

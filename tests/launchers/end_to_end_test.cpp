// A job's whole road: rlpr sends it to TARNWICK, whose queue starts DX_BIN or QX_BIN, the bytes
// come out of the private CUPS scheduler's queue unchanged, and the spool folder keeps nothing.
#include "tests/launchers/launcher_fixture.h"

#include "tests/support/background_program.h"
#include "tests/support/cups_fixture.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>

using namespace testsupport;

namespace {

// 'TarnwickTest' - TARNWICK running in the drive sandbox with the spool folder C:\TMP and two
// queues on the private scheduler's queue 'queue': "raw" through DX_BIN, "spool" through QX_BIN.
class TarnwickTest : public LauncherTest {
protected:
    // 'StartServer()' - writes the settings and starts the server; false when it does not listen.
    bool StartServer(const std::string& queue)
    {
        port_ = FreePort();
        WriteSettings("tarnwick.ini", "[server]\r\nport=" + std::to_string(port_) +
                                          "\r\nshowclosedialog=0\r\nuselogfile=1\r\nspooldir=C:\\TMP\r\n"
                                          "[queue1]\r\nname=raw\r\nlaunch=" + Program("dx_bin") +
                                          "\r\ndriver=" + queue + "\r\nport=CUPS:" + queue + "\r\n"
                                          "[queue2]\r\nname=spool\r\nlaunch=" + Program("qx_bin") +
                                          "\r\ndriver=" + queue + "\r\nport=CUPS:" + queue + "\r\n");
        WriteSettings("filters.ini", "[dx_bin]\r\nlogfile=c:\\dx.log\r\n[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
        server_ = std::make_unique<BackgroundProgram>(std::vector<std::string>{Program("tarnwick")}, Host(""),
                                                      std::map<std::string, std::string>{
                                                          {"QT_QPA_PLATFORM", "offscreen"}, {"WIN16_NOTICES", "stderr"}});
        return WaitUntil([&] { return Accepts(port_); });
    }

    // 'Send()' - rlpr sends the file to a queue of the server.
    ProcessResult Send(const std::string& queue, const std::string& file) const
    {
        return RunProcess({"/usr/bin/rlpr", "-N", "-P" + queue + "@127.0.0.1", "--port=" + std::to_string(port_), file});
    }

    // 'DataFilesLeft()' - the jobs' data files in the spool folder.
    std::size_t DataFilesLeft() const
    {
        std::size_t left = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Host("TMP")))
            left += entry.path().extension() == ".dat";
        return left;
    }

    std::string Errors() const { return server_ ? server_->Errors() : ""; }

private:
    int port_ = 0;
    std::unique_ptr<BackgroundProgram> server_;
};

}  // namespace

TEST_F(TarnwickTest, AJobSentWithRlprToTarnwickLeavesTheCupsQueueByteExact)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("e2e_q"));
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i % 251);
    bytes += "\f\0\r\n";
    std::string job = Host("job.prn");
    WriteFile(job, bytes);
    ASSERT_TRUE(StartServer("e2e_q")) << "TARNWICK does not listen: " << Errors();

    // Through DX_BIN: the bytes as they were sent, and the spool file gone.
    auto sent = Send("raw", job);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("e2e_q", 1));
    EXPECT_EQ(cups->Jobs("e2e_q")[0].bytes, bytes);
    EXPECT_TRUE(WaitUntil([&] { return DataFilesLeft() == 0; }));
    EXPECT_EQ(LogOf("dx.log"), "");

    // Through QX_BIN: the bytes again, the log line with the spool file's full path, and the
    // spool file consumed by the spooler.
    sent = Send("spool", job);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("e2e_q", 2));
    EXPECT_EQ(cups->Jobs("e2e_q")[1].bytes, bytes);
    EXPECT_EQ(cups->Jobs("e2e_q")[1].title.rfind("Printing ", 0), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !LogOf("qx.log").empty(); }));
    EXPECT_TRUE(std::regex_match(LogOf("qx.log"), std::regex(R"(File .*\\[0-9]{8}\.dat printed Ok!\r\n)",
                                                              std::regex::icase)))
        << LogOf("qx.log");
    EXPECT_EQ(DataFilesLeft(), 0u);
}

TEST_F(TarnwickTest, ThirtyJobsThroughTheQxBinQueueAllPrintAndTheSpoolFolderDoesNotGrow)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("e2e_many_q"));
    ASSERT_TRUE(StartServer("e2e_many_q")) << "TARNWICK does not listen: " << Errors();
    constexpr int kJobs = 30;
    std::vector<std::string> sentBytes;
    for (int i = 0; i < kJobs; ++i) {
        sentBytes.push_back(PatternBytes(2000 + static_cast<std::size_t>(i)));   // each of its own length
        std::string job = Host("job" + std::to_string(i) + ".prn");
        WriteFile(job, sentBytes.back());
        auto sent = Send("spool", job);
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
    }

    // Every job printed with its bytes; once every launcher has logged, no data file is left.
    ASSERT_TRUE(cups->WaitForJobs("e2e_many_q", kJobs));
    ASSERT_TRUE(WaitUntil([&] {
        std::string log = LogOf("qx.log");
        return std::count(log.begin(), log.end(), '\n') == kJobs;
    })) << LogOf("qx.log");
    EXPECT_EQ(DataFilesLeft(), 0u);
    EXPECT_EQ(LogOf("qx.log").find("Error"), std::string::npos) << LogOf("qx.log");
    std::vector<std::string> printed;
    for (const auto& job : cups->Jobs("e2e_many_q"))
        printed.push_back(job.bytes);
    std::sort(printed.begin(), printed.end());
    std::sort(sentBytes.begin(), sentBytes.end());
    EXPECT_EQ(printed, sentBytes);
}

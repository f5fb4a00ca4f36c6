// The client's window against real LPD servers, driven through its fields and buttons: the
// real TARNWICK program (the job reaches its launcher byte for byte, the queue listings show its
// answers, Delete Job its refusal) and CUPS's cups-lpd against the private print scheduler
// (the job lands byte for byte in a raw capture queue, the listings show the job).
#include "tests/client/client_window.h"
#include "tests/client/tarnwick_server.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/cups_lpd_inetd.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;
using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

constexpr char kPrintedOk[] = "Printed Ok!";

// 'Shown()' - whether a memo line holds the text.
bool Shown(const std::vector<std::string>& memo, const std::string& text)
{
    return std::any_of(memo.begin(), memo.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class AgainstTarnwick : public ClientWindow {
protected:
    Tarnwick server;

    void SetUp() override
    {
        ASSERT_TRUE(server.WaitListening()) << server.Errors();
        Start(Settings(server.port(), "", "", "deleteafterprinted=1\r\n"));
    }
};

TEST_F(AgainstTarnwick, AJobFromTheWindowReachesTheLauncherByteForByte)
{
    const std::string data = PatternBytes(300 * 1000 + 7);
    const std::string file = cwd / "report.bin";
    WriteFile(file, data);
    ASSERT_TRUE(Print(file)) << server.Errors();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    EXPECT_FALSE(FileExists(file)) << "deleted once the server acknowledged the data";

    ASSERT_TRUE(server.launcher().WaitStarted(10000ms)) << server.Errors();
    EXPECT_TRUE(server.launcher().Data() == data) << "the data byte for byte";
    const std::string words = server.launcher().Words();
    EXPECT_EQ(words.rfind("C:\\SPOOL\\", 0), 0u) << words;
    EXPECT_NE(words.find(".dat\nOffice$Laser$4\nLPT1:\n"), std::string::npos) << words;
}

TEST_F(AgainstTarnwick, ShortAndLongLpqShowItsQueueState)
{
    ASSERT_TRUE(Press(FMain->Bshortlpq));
    EXPECT_EQ(Memo(), (std::vector<std::string>{"Server is up and accepting connections.\r", "No entries.\r", ""}));
    EXPECT_EQ(Status(), "Server closed connection!");

    ASSERT_TRUE(Press(FMain->Blonglpq));
    EXPECT_EQ(Memo(), (std::vector<std::string>{"Server is up and accepting connections.\r", "Queue: lp\r",
                                                "Launcher: C:\\LPD\\record.sh\r", "Driver: Office Laser 4\r",
                                                "Port: LPT1:\r", ".....STATUS.....\r", "No entries.\r", ""}));

    // A job id behind the queue name makes another queue name for TARNWICK.
    Type(FMain->CBJobID, "12");
    ASSERT_TRUE(Press(FMain->Bshortlpq));
    EXPECT_EQ(Memo(), (std::vector<std::string>{"Server is up and accepting connections.\r",
                                                "No such queue. Connection closed.\r", ""}));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(AgainstTarnwick, DeleteJobShowsItsRefusalAndStartQueueGoesOut)
{
    Type(FMain->CBJobID, "7");
    ASSERT_TRUE(Press(FMain->BRemove));
    EXPECT_EQ(Memo(), (std::vector<std::string>{"Command not implemented: Remove jobs.\r", ""}));

    // Start Queue closes right after its request and reads no answer: the server has the
    // command (its trace shows the bytes it read) and the memo says it was sent.
    ASSERT_TRUE(Press(FMain->BStartQueue));
    EXPECT_EQ(Memo(), std::vector<std::string>{"Command sent!"});
    EXPECT_TRUE(WaitUntil([&] { return server.Trace().find("(1)lp(10)(LAST)") != std::string::npos; }, 10000ms))
        << server.Trace();
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(AgainstTarnwick, AnUnknownQueueIsRefusedWithItsTextAndTheFileKept)
{
    const std::string file = cwd / "kept.txt";
    WriteFile(file, "text\n");
    Type(FMain->CBQueue, "nosuch");
    ASSERT_TRUE(Print(file));
    EXPECT_EQ(Memo(), (std::vector<std::string>{"No such queue. Connection closed.\r", ""}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The server dont accept your printer job!"});
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(JobNumber, -1) << "a refused command uses no number";
}

// ---- cups-lpd ----

class AgainstCupsLpd : public ClientWindow {};

TEST_F(AgainstCupsLpd, AJobLandsByteForByteInARawQueue)
{
    REQUIRE_CUPS_LPD(cups);
    ASSERT_TRUE(cups->AddQueue("ebbcapture"));
    CupsLpdInetd inetd(*cups);
    Start(Settings(inetd.port()));
    Type(FMain->CBQueue, "ebbcapture");
    const std::string data = PatternBytes(250 * 1000);
    WriteFile(cwd / "report.bin", data);
    ASSERT_TRUE(Print(cwd / "report.bin"));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk}) << "cups-lpd acknowledged the data";

    ASSERT_TRUE(inetd.WaitIdle());
    ASSERT_TRUE(cups->WaitForJobs("ebbcapture", 1));
    std::vector<CapturedJob> jobs = cups->Jobs("ebbcapture");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].bytes == data) << "byte for byte (the L line's banner is kept off)";
}

TEST_F(AgainstCupsLpd, ShortAndLongLpqShowTheWaitingJob)
{
    REQUIRE_CUPS_LPD(cups);
    const std::string queue = "ebbwait";
    ASSERT_TRUE(cups->AddQueue(queue));
    CupsLpdInetd inetd(*cups, {"-o", "job-hold-until=indefinite"});
    Start(Settings(inetd.port(), "", "jobname=held report\r\n"));
    Type(FMain->CBQueue, queue);
    const std::string data = PatternBytes(3000);
    WriteFile(cwd / "held.txt", data);
    ASSERT_TRUE(Print(cwd / "held.txt"));
    ASSERT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    ASSERT_TRUE(inetd.WaitIdle());   // cups-lpd hands the job in once the client has closed

    ASSERT_TRUE(Press(FMain->Bshortlpq));
    std::vector<std::string> shortState = Memo();
    EXPECT_TRUE(Shown(shortState, queue + " is ready")) << ::testing::PrintToString(shortState);
    EXPECT_TRUE(Shown(shortState, "Rank    Owner   Job     File(s)")) << ::testing::PrintToString(shortState);
    EXPECT_TRUE(Shown(shortState, "1st     guest")) << ::testing::PrintToString(shortState);
    EXPECT_TRUE(Shown(shortState, "held report")) << ::testing::PrintToString(shortState);

    ASSERT_TRUE(Press(FMain->Blonglpq));
    std::vector<std::string> longState = Memo();
    EXPECT_TRUE(Shown(longState, "guest: 1st")) << ::testing::PrintToString(longState);
    EXPECT_TRUE(Shown(longState, "held report")) << ::testing::PrintToString(longState);
    EXPECT_TRUE(Shown(longState, "3072 bytes")) << ::testing::PrintToString(longState);
    EXPECT_TRUE(BoxTexts().empty());

    // Let go, the job prints byte for byte.
    std::string listed;
    ASSERT_TRUE(cups->Lp({"lpstat", "-o", queue}, &listed));
    ASSERT_EQ(listed.rfind(queue + "-", 0), 0u) << listed;
    std::string id = listed.substr(queue.size() + 1, listed.find(' ') - queue.size() - 1);
    ASSERT_TRUE(cups->Lp({"lp", "-i", id, "-H", "resume"}));
    ASSERT_TRUE(cups->WaitForJobs(queue, 1));
    EXPECT_TRUE(cups->Jobs(queue).at(0).bytes == data);
}

}  // namespace

// CUPS's cups-lpd behind the inetd stand-in, against the private scheduler: rlpr's job lands
// byte-exact in a capture queue, and rlpq's short and long answers show a job kept waiting.
#include "tests/support/cups_fixture.h"
#include "tests/support/cups_lpd_inetd.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::CupsLpdInetd;
using testsupport::CupsScheduler;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;

namespace {

// 'LpdTool()' - rlpr or rlpq -N against the stand-in, with the queue and further words.
ProcessResult LpdTool(const std::string& tool, const std::string& queue, int port, std::vector<std::string> words)
{
    std::vector<std::string> argv = {"/usr/bin/" + tool, "-N", "-P" + queue + "@127.0.0.1",
                                     "--port=" + std::to_string(port), "--timeout=10"};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunProcess(argv);
}

}  // namespace

TEST(CupsLpdInetd, RlprJobLandsByteExactInTheCaptureQueue)
{
    REQUIRE_CUPS_LPD(cups);
    ASSERT_TRUE(cups->AddQueue("lpdcapture"));
    CupsLpdInetd inetd(*cups);
    TempDir dir;
    std::string job = testsupport::PatternBytes(100000);
    testsupport::WriteFile(dir / "job.bin", job);

    ProcessResult sent = LpdTool("rlpr", "lpdcapture", inetd.port(), {"-J", "quarterly report", "-U", "guest", dir / "job.bin"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("lpdcapture", 1));
    auto jobs = cups->Jobs("lpdcapture");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].bytes, job);   // rlpr asks for a banner (L line); the stand-in suppresses it
    EXPECT_EQ(jobs[0].title, "quarterly report");
    EXPECT_TRUE(inetd.WaitIdle());
    EXPECT_EQ(inetd.Served(), 1);
}

// Two ways to keep a job in the queue while a client lists it, and to let it go on.
struct WaitingCase {
    const char* name;
    std::vector<std::string> lpdOptions;   // words for cups-lpd
    std::vector<std::string> keep;         // a CUPS tool run before the job is sent
    std::function<bool(CupsScheduler&)> release;   // after the listing
    const char* state;                     // the queue's line in the answers
};

void PrintTo(const WaitingCase& c, std::ostream* out) { *out << c.name; }

// 'ReleaseHeldJob()' - lets the one held job of the queue print (lp -i <id> -H resume).
bool ReleaseHeldJob(CupsScheduler& cups)
{
    std::string listed;
    if (!cups.Lp({"lpstat", "-o", "lpdwait"}, &listed) || listed.rfind("lpdwait-", 0) != 0)
        return false;
    std::string id = listed.substr(8, listed.find(' ') - 8);
    return cups.Lp({"lp", "-i", id, "-H", "resume"});
}

class JobKeptWaiting : public ::testing::TestWithParam<WaitingCase> {};

TEST_P(JobKeptWaiting, ShowsInTheShortAndLongQueueState)
{
    const WaitingCase& c = GetParam();
    REQUIRE_CUPS_LPD(cups);
    const std::string queue = "lpdwait";
    ASSERT_TRUE(cups->AddQueue(queue));
    CupsLpdInetd inetd(*cups, c.lpdOptions);
    if (!c.keep.empty()) {
        ASSERT_TRUE(cups->Lp(c.keep));
    }
    TempDir dir;
    std::string job = testsupport::PatternBytes(3000);
    testsupport::WriteFile(dir / "job.bin", job);

    ProcessResult sent = LpdTool("rlpr", queue, inetd.port(), {"-J", "held report", "-U", "guest", dir / "job.bin"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(inetd.WaitIdle());   // cups-lpd hands the job in after the client has closed
    ASSERT_EQ(cups->ActiveJobs(), 1);

    ProcessResult shortState = LpdTool("rlpq", queue, inetd.port(), {});
    EXPECT_EQ(shortState.exitCode, 0) << shortState.err;
    EXPECT_NE(shortState.out.find(queue + " " + c.state + "\n"), std::string::npos) << shortState.out;
    EXPECT_NE(shortState.out.find("Rank    Owner   Job     File(s)"), std::string::npos) << shortState.out;
    EXPECT_NE(shortState.out.find("1st     guest"), std::string::npos) << shortState.out;
    EXPECT_NE(shortState.out.find("held report"), std::string::npos) << shortState.out;

    ProcessResult longState = LpdTool("rlpq", queue, inetd.port(), {"-l"});
    EXPECT_EQ(longState.exitCode, 0) << longState.err;
    EXPECT_NE(longState.out.find(queue + " " + c.state + "\n"), std::string::npos) << longState.out;
    EXPECT_NE(longState.out.find("guest: 1st"), std::string::npos) << longState.out;
    EXPECT_NE(longState.out.find("held report"), std::string::npos) << longState.out;
    EXPECT_NE(longState.out.find("3072 bytes"), std::string::npos) << longState.out;   // whole kilobytes

    // Let go, the job prints byte for byte.
    ASSERT_TRUE(c.release(*cups));
    ASSERT_TRUE(cups->WaitForJobs(queue, 1));
    EXPECT_EQ(cups->Jobs(queue).at(0).bytes, job);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return cups->ActiveJobs() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, JobKeptWaiting,
    ::testing::Values(WaitingCase{"StoppedQueue", {}, {"cupsdisable", "lpdwait"},
                                  [](CupsScheduler& cups) { return cups.Lp({"cupsenable", "lpdwait"}); },
                                  "is not ready"},
                      WaitingCase{"HeldJob", {"-o", "job-hold-until=indefinite"}, {}, ReleaseHeldJob, "is ready"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CupsLpdInetd, EachConnectionGetsACupsLpdOfItsOwn)
{
    REQUIRE_CUPS_LPD(cups);
    ASSERT_TRUE(cups->AddQueue("lpdcount"));
    CupsLpdInetd inetd(*cups);
    for (int i = 0; i < 3; ++i) {
        ProcessResult listed = LpdTool("rlpq", "lpdcount", inetd.port(), {});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find("lpdcount is ready\nno entries\n"), std::string::npos) << listed.out;
    }
    EXPECT_TRUE(inetd.WaitIdle());
    EXPECT_EQ(inetd.Served(), 3);
}

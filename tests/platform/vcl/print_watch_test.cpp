// The print system's changes reach every form as Windows notifications: a new printer as
// WM_WININICHANGE "devices", a change in the number of unfinished jobs as WM_SPOOLERSTATUS.
#include "platform/vcl/forms.h"
#include "platform/vcl/print_watch.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/limited_child.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

// 'RecordingForm' - a form that notes each notification it receives.
class RecordingForm : public vcl::TForm {
public:
    explicit RecordingForm() : TForm(nullptr) {}
    void WMWinIniChange(vcl::TMessage& msg) override
    {
        sections.push_back(msg.LParam ? reinterpret_cast<const char*>(msg.LParam) : "");
    }
    void WMSpoolerStatus(vcl::TMessage& msg) override
    {
        statuses.push_back(static_cast<int>(msg.WParam));
        jobs.push_back(static_cast<int>(msg.LParam & 0xFFFF));
    }
    std::vector<std::string> sections;
    std::vector<int> statuses;
    std::vector<int> jobs;
};

// 'ConnectionCounter' - a local socket where the print system is said to be: it counts the
// connections made to it and closes each at once, so that a client's question fails at once.
class ConnectionCounter {
public:
    explicit ConnectionCounter(const std::string& path)
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, kBacklog), 0);
        thread_ = std::thread([this] { Run(); });
    }
    ~ConnectionCounter()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    int Count() const { return count_; }

private:
    static constexpr int kBacklog = 64;         // connections that may wait for their accept
    static constexpr int kPollMs = 20;          // how often the loop looks whether to stop

    // 'Run()' - accepts, counts and closes until the counter ends.
    void Run()
    {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, kPollMs) <= 0)
                continue;
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            ++count_;
            close(connection);
        }
    }

    int listener_ = -1;
    std::atomic<int> count_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    for (const auto& s : list)
        if (s == item)
            return true;
    return false;
}

TEST(PrintSystemWatch, PrinterAddedAndJobsWaitingReachTheForms)
{
    // The scheduler must be known before the first form starts the watch.
    REQUIRE_CUPS_SCHEDULER(cups);
    RecordingForm form;
    // Let the watch take its baseline, then change the printer list.
    vcl::WaitUntil([] { return false; }, 1500);
    ASSERT_TRUE(cups->AddQueue("watched_printer"));
    EXPECT_TRUE(vcl::WaitUntil([&] { return Contains(form.sections, "devices"); }, 10000));

    // A held job stays unfinished: the count of jobs left goes up to 1, then back to 0.
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "job.txt", "held job\n");
    ASSERT_TRUE(cups->Lp({"lp", "-d", "watched_printer", "-H", "hold", dir / "job.txt"}));
    EXPECT_TRUE(vcl::WaitUntil([&] { return !form.jobs.empty() && form.jobs.back() == 1; }, 10000));
    EXPECT_EQ(form.statuses.back(), 0);
    ASSERT_TRUE(cups->Lp({"cancel", "-a", "watched_printer"}));
    EXPECT_TRUE(vcl::WaitUntil([&] { return form.jobs.back() == 0; }, 10000));
}

TEST(PrintSystemWatch, AStartingWatchDoesNotRaceWithChangesOfTheEnvironment)
{
    // The worker reads the print system's settings from the environment as it starts; the main
    // thread changes the environment right after (as a program's start-up or a test may). New
    // variables make the C library move the environment, which a reader on another thread
    // must not see half done. The worker has read its settings when the constructor returns,
    // so each watch asks the print system that the environment named at its start, and every
    // change the main thread makes takes effect whole.
    testsupport::TempDir dir;
    std::string startServer = dir / "start.sock";
    std::string laterServer = dir / "later.sock";   // nothing listens there
    ConnectionCounter printSystem(startServer);
    testsupport::ScopedEnv server("CUPS_SERVER", startServer);
    constexpr int kStarts = 200;
    for (int i = 0; i < kStarts; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        int asked = printSystem.Count();
        {
            vcl::TPrintSystemWatch watch;
            ASSERT_EQ(setenv("CUPS_SERVER", laterServer.c_str(), 1), 0);
            std::vector<std::string> names;
            for (int j = 0; j < 20; ++j) {
                names.push_back("WIN16_WATCH_TEST_" + std::to_string(i) + "_" + std::to_string(j));
                ASSERT_EQ(setenv(names.back().c_str(), "x", 1), 0);
            }
            for (const std::string& name : names) {
                ASSERT_STREQ(getenv(name.c_str()), "x") << name;
                ASSERT_EQ(unsetenv(name.c_str()), 0);
                ASSERT_EQ(getenv(name.c_str()), nullptr) << name;
            }
            ASSERT_STREQ(getenv("CUPS_SERVER"), laterServer.c_str());
        }
        // The watch has ended, after its first look at the print system of its start.
        EXPECT_GT(printSystem.Count(), asked);
        ASSERT_EQ(setenv("CUPS_SERVER", startServer.c_str(), 1), 0);
    }
}

TEST(PrintSystemWatch, AWatchWhoseThreadCannotBeMadeLetsTheProgramRunOn)
{
    // As nobody with a process limit of 0 the worker cannot be made: the watch is made and
    // ended all the same, without its notifications.
    std::string report = testsupport::RunInChild([] {
        if (!testsupport::BecomeNobody() || !testsupport::SetSoftLimit(RLIMIT_NPROC, 0))
            return std::string("no process limit");
        try {
            vcl::TPrintSystemWatch watch;
        } catch (const std::exception& error) {
            return std::string("raised: ") + error.what();
        }
        return std::string("made and ended");
    });
    EXPECT_EQ(report, "made and ended");
}

}  // namespace

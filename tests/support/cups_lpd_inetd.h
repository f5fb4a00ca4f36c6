// CUPS's LPD mini-server as a test peer: a small stand-in for inetd that listens on a free
// loopback port and runs /usr/lib/cups/daemon/cups-lpd for each connection, the socket as its
// standard input and output, as the user lp, against the test program's private scheduler.
//
// It accepts on a thread of its own, so a window test's event loop keeps running. cups-lpd
// keeps the received files in a folder of the stand-in (its TMPDIR) and hands the job to the
// scheduler only when the client has ended the connection. Facts behind the choices:
// docs/testing-peers.md.
#pragma once

#include "peers/loopback_listener.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

// The options of every run: no reverse lookups, documents typed as raw data, no banner pages
// of the scheduler (an L line of the control file asks for one).
extern const std::vector<std::string> kCupsLpdOptions;

class CupsLpdInetd {
public:
    // 'Available()' - whether cups-lpd and the user lp exist; else the reason in 'whyNot'.
    static bool Available(std::string* whyNot);

    // 'extraOptions' - words added after kCupsLpdOptions, e.g. {"-o", "job-hold-until=indefinite"}.
    explicit CupsLpdInetd(const CupsScheduler& scheduler, std::vector<std::string> extraOptions = {});
    ~CupsLpdInetd();
    CupsLpdInetd(const CupsLpdInetd&) = delete;
    CupsLpdInetd& operator=(const CupsLpdInetd&) = delete;

    int port() const { return loop_.port(); }

    // 'Served()' - the connections handed to a cups-lpd so far.
    int Served() const;
    // 'WaitIdle()' - waits until every cups-lpd started has ended; false when time ran out.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void Run();
    void Spawn(int connection);
    void Reap();

    TempDir spool_;                   // cups-lpd's TMPDIR, owned by lp
    std::vector<std::string> argv_;   // prepared before the thread starts: fork needs no allocation
    std::vector<std::string> envp_;
    unsigned uid_ = 0, gid_ = 0;
    lpdpeer::LoopbackListener loop_;

    mutable std::mutex mutex_;        // guards the fields below
    std::vector<int> children_;       // cups-lpd processes still running
    int served_ = 0;
};

}  // namespace testsupport

// Skips the current test when cups-lpd or the private scheduler cannot run; else binds
// 'scheduler' to the scheduler.
#define REQUIRE_CUPS_LPD(scheduler)                                                          \
    REQUIRE_CUPS_SCHEDULER(scheduler);                                                       \
    if (std::string scheduler##LpdWhyNot; !::testsupport::CupsLpdInetd::Available(&scheduler##LpdWhyNot)) \
    GTEST_SKIP() << scheduler##LpdWhyNot

// A private CUPS scheduler for a test program, with queues whose jobs a test can read back.
//
// The scheduler lives in a temporary directory of its own (its configuration, spool, logs and a
// capture backend), listens on a socket there and on a free loopback port, and is pointed at
// through CUPS_SERVER for the test process and every child it starts (peers/cups_scheduler.*,
// which the benchmarks start too). It is started on first use and stopped when the test
// program ends (and when the test program dies, through its parent death signal). It runs backends as the user lp, so it needs root: without root, or without
// cupsd, tests that ask for it skip.
#pragma once

#include "peers/cups_scheduler.h"

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// 'CapturedJob' - one job as the capture backend wrote it.
using CapturedJob = printpeer::CapturedJob;

class CupsScheduler {
public:
    // 'Shared()' - the scheduler of this test program, started on first use; null when it
    // cannot run, with the reason in 'whyNot'.
    static CupsScheduler* Shared(std::string* whyNot = nullptr);

    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    const std::string& dir() const { return scheduler_.dir(); }
    const std::string& server() const { return scheduler_.server(); }   // the CUPS_SERVER value
    int port() const { return scheduler_.port(); }

    // 'AddQueue()' - a raw queue whose jobs land, byte for byte, in OutputDir(name); an earlier
    // queue of that name loses its captured jobs. 'info' is the printer description.
    bool AddQueue(const std::string& name, const std::string& info = "");

    // 'AddPdfQueue()' - a queue as Debian's cups-pdf sets one up (device cups-pdf:/, its PPD),
    // whose PDF files land in PdfDir(): the backend runs with a configuration of this
    // scheduler's, laid over the system's in a mount namespace of its own, so nothing outside
    // the scheduler's directory changes. False, with the reason, where cups-pdf or mount
    // namespaces are missing.
    bool AddPdfQueue(const std::string& name, std::string* whyNot = nullptr);
    std::string PdfDir() const { return dir() + "/pdf"; }

    // 'RemoveQueue()' - deletes the queue.
    bool RemoveQueue(const std::string& name);

    // 'Lp()' - runs one of the CUPS client tools (lpadmin, lpstat, ...) against this scheduler.
    bool Lp(const std::vector<std::string>& argv, std::string* out = nullptr);

    // 'OutputDir()' - where the capture backend writes the queue's jobs.
    std::string OutputDir(const std::string& name) const { return scheduler_.OutputDir(name); }

    // 'Jobs()' - the jobs captured for the queue so far, in order of their job numbers.
    std::vector<CapturedJob> Jobs(const std::string& name) const;

    // 'WaitForJobs()' - waits until at least 'count' jobs of the queue are captured.
    bool WaitForJobs(const std::string& name, std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) const;

    // 'ActiveJobs()' - the number of jobs of every queue not yet completed (lpstat -o).
    int ActiveJobs();

private:
    CupsScheduler() = default;

    printpeer::PrivateScheduler scheduler_;
};

}  // namespace testsupport

// Skips the current test when the private scheduler cannot run; else binds 'var' to it.
#define REQUIRE_CUPS_SCHEDULER(var)                                                      \
    std::string var##WhyNot;                                                            \
    ::testsupport::CupsScheduler* var = ::testsupport::CupsScheduler::Shared(&var##WhyNot); \
    if (!var)                                                                           \
    GTEST_SKIP() << var##WhyNot

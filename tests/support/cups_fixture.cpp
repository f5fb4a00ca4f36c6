// A private CUPS scheduler for a test program, with queues whose jobs a test can read back; the
// scheduler itself is the one the benchmarks start too (peers/cups_scheduler.*).
#include "tests/support/cups_fixture.h"

#include "tests/support/test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Debian's cups-pdf: its backend, the PPD its own set-up uses, and the configuration it reads.
constexpr char kCupsPdfBackend[] = "/usr/lib/cups/backend/cups-pdf";
constexpr char kCupsPdfPpd[] = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr char kCupsPdfConfig[] = "/etc/cups/cups-pdf.conf";

// The cups-pdf backend of the private scheduler: the real one, run in a mount namespace where
// the scheduler's configuration (first argument of the inner shell) lies over the system's.
// Mode 0700, so that the scheduler runs it as root, as it runs the real one.
constexpr char kPdfBackendWrapper[] = R"SH(#!/bin/sh
# cups-pdf of the private test scheduler, with the scheduler's configuration.
if [ $# -eq 0 ]; then exec /usr/lib/cups/backend/cups-pdf; fi
exec unshare --mount sh -c 'mount --bind "$0" /etc/cups/cups-pdf.conf && exec /usr/lib/cups/backend/cups-pdf "$@"' "$(dirname "$0")/../../etc/cups-pdf.conf" "$@"
)SH";

std::unique_ptr<CupsScheduler> sharedScheduler;
std::string sharedFailure;

}  // namespace

CupsScheduler* CupsScheduler::Shared(std::string* whyNot)
{
    if (!sharedScheduler && sharedFailure.empty()) {
        std::unique_ptr<CupsScheduler> scheduler(new CupsScheduler);
        if (scheduler->scheduler_.Start(FreePort(), &sharedFailure))
            sharedScheduler = std::move(scheduler);
        else if (sharedFailure.empty())
            sharedFailure = "the private CUPS scheduler did not start";
    }
    if (!sharedScheduler && whyNot)
        *whyNot = sharedFailure;
    return sharedScheduler.get();
}

bool CupsScheduler::Lp(const std::vector<std::string>& argv, std::string* out) { return scheduler_.Tool(argv, out); }

bool CupsScheduler::AddQueue(const std::string& name, const std::string& info) { return scheduler_.AddQueue(name, info); }

bool CupsScheduler::AddPdfQueue(const std::string& name, std::string* whyNot)
{
    auto refuse = [&](const std::string& reason) {
        if (whyNot)
            *whyNot = reason;
        return false;
    };
    for (const char* needed : {kCupsPdfBackend, kCupsPdfPpd, kCupsPdfConfig})
        if (!FileExists(needed))
            return refuse(std::string(needed) + " is missing (package printer-driver-cups-pdf)");
    if (RunProcess({"/usr/bin/unshare", "--mount", "/bin/true"}).exitCode != 0)
        return refuse("no mount namespace can be made here");

    // Output, spool and log of cups-pdf inside the scheduler's directory.
    std::error_code ec;
    fs::create_directories(PdfDir(), ec);
    fs::create_directories(dir() + "/pdf-spool", ec);
    chmod(PdfDir().c_str(), 0755);
    WriteFile(dir() + "/etc/cups-pdf.conf", "Out " + PdfDir() + "\nAnonDirName " + PdfDir() + "\nSpool " + dir() +
                                               "/pdf-spool\nLog " + dir() + "/log\nGrp root\n");
    std::string backend = dir() + "/serverbin/backend/cups-pdf";
    fs::remove(backend, ec);
    WriteFile(backend, kPdfBackendWrapper);
    chmod(backend.c_str(), 0700);
    std::string output;
    if (!Lp({"lpadmin", "-p", name, "-E", "-v", "cups-pdf:/", "-P", kCupsPdfPpd, "-o", "printer-is-shared=no",
             "-o", "printer-error-policy=abort-job"},
            &output))
        return refuse("lpadmin: " + output);
    return true;
}

bool CupsScheduler::RemoveQueue(const std::string& name) { return Lp({"lpadmin", "-x", name}); }

std::vector<CapturedJob> CupsScheduler::Jobs(const std::string& name) const { return scheduler_.Jobs(name); }

bool CupsScheduler::WaitForJobs(const std::string& name, std::size_t count, std::chrono::milliseconds timeout) const
{
    return WaitUntil([&] { return Jobs(name).size() >= count; }, timeout);
}

int CupsScheduler::ActiveJobs()
{
    std::string out;
    if (!Lp({"lpstat", "-o"}, &out))
        return -1;
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

}  // namespace testsupport

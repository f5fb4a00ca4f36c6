// A private CUPS scheduler for a test program, with queues whose jobs a test can read back.
#include "tests/support/cups_fixture.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Where Debian keeps the scheduler, its helper programs and its client tools.
constexpr char kCupsd[] = "/usr/sbin/cupsd";
constexpr char kCupsServerBin[] = "/usr/lib/cups";
const char* const kToolDirs[] = {"/usr/sbin", "/usr/bin"};

// How long the scheduler may take to come up, and to go down before it is killed.
constexpr std::chrono::seconds kStartTimeout{15};
constexpr std::chrono::seconds kStopTimeout{10};

// The capture backend: with no arguments it names its device; otherwise it copies the job's
// file (or standard input) to <device path>/<job id>.prn and its title to <job id>.title.
constexpr char kCaptureBackend[] = R"SH(#!/bin/sh
# Capture backend of the private test scheduler.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture to file (test)"'
  exit 0
fi
dir=${DEVICE_URI#capture:}
tmp="$dir/.$1.part"
if [ -n "$6" ]; then cat -- "$6" > "$tmp" || exit 1; else cat > "$tmp" || exit 1; fi
printf '%s' "$3" > "$dir/$1.title" || exit 1
mv -f "$tmp" "$dir/$1.prn" || exit 1
exit 0
)SH";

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

// 'ToolPath()' - full path of a CUPS client tool.
std::string ToolPath(const std::string& name)
{
    for (const char* dir : kToolDirs) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0)
            return path;
    }
    return name;
}

// 'TailOf()' - the end of a log file, for a failure report.
std::string TailOf(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

std::unique_ptr<CupsScheduler> sharedScheduler;
std::string sharedFailure;

}  // namespace

CupsScheduler* CupsScheduler::Shared(std::string* whyNot)
{
    if (!sharedScheduler && sharedFailure.empty()) {
        std::unique_ptr<CupsScheduler> scheduler(new CupsScheduler);
        if (scheduler->Start(&sharedFailure))
            sharedScheduler = std::move(scheduler);
        else if (sharedFailure.empty())
            sharedFailure = "the private CUPS scheduler did not start";
    }
    if (!sharedScheduler && whyNot)
        *whyNot = sharedFailure;
    return sharedScheduler.get();
}

CupsScheduler::~CupsScheduler() { Stop(); }

bool CupsScheduler::Start(std::string* whyNot)
{
    // The scheduler runs its backends as lp, which only root can arrange.
    if (geteuid() != 0) {
        *whyNot = "needs root: the private CUPS scheduler runs its backends as user lp";
        return false;
    }
    if (access(kCupsd, X_OK) != 0 || !getpwnam("lp")) {
        *whyNot = "cupsd or the user lp is missing";
        return false;
    }

    // A directory of its own, open to lp (backends fail to start under a 0700 directory).
    std::string pattern = fs::temp_directory_path().string() + "/suite-cups-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        *whyNot = "mkdtemp failed";
        return false;
    }
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);
    for (const char* sub : {"etc/ppd", "etc/ssl", "spool/tmp", "cache", "state", "log", "out", "serverbin/backend"})
        fs::create_directories(dir_ + "/" + sub);
    chmod((dir_ + "/out").c_str(), 0755);

    // Helper programs: those of the system, and the capture backend.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kCupsServerBin, ec))
        if (entry.path().filename() != "backend")
            fs::create_symlink(entry.path(), dir_ + "/serverbin/" + entry.path().filename().string(), ec);
    for (const auto& entry : fs::directory_iterator(std::string(kCupsServerBin) + "/backend", ec))
        fs::create_symlink(entry.path(), dir_ + "/serverbin/backend/" + entry.path().filename().string(), ec);
    std::string capture = dir_ + "/serverbin/backend/capture";
    WriteFile(capture, kCaptureBackend);
    chmod(capture.c_str(), 0755);

    // Configuration: everything inside the directory, one loopback port and a local socket;
    // jobs show their owner and name to everyone (queue listings of LPD peers need them).
    port_ = FreePort();
    socket_ = dir_ + "/cups.sock";
    std::ostringstream files;
    files << "ServerRoot " << dir_ << "/etc\n"
          << "RequestRoot " << dir_ << "/spool\n"
          << "TempDir " << dir_ << "/spool/tmp\n"
          << "CacheDir " << dir_ << "/cache\n"
          << "StateDir " << dir_ << "/state\n"
          << "ErrorLog " << dir_ << "/log/error_log\n"
          << "AccessLog " << dir_ << "/log/access_log\n"
          << "PageLog " << dir_ << "/log/page_log\n"
          << "Printcap " << dir_ << "/etc/printcap\n"
          << "ServerBin " << dir_ << "/serverbin\n"
          << "DataDir /usr/share/cups\n"
          << "DocumentRoot /usr/share/cups/doc-root\n"
          << "User lp\nGroup lp\nSystemGroup root\nLogFileGroup root\nFileDevice Yes\n";
    WriteFile(dir_ + "/etc/cups-files.conf", files.str());
    std::ostringstream conf;
    conf << "LogLevel warn\n"
         << "Listen 127.0.0.1:" << port_ << "\n"
         << "Listen " << socket_ << "\n"
         << "Browsing No\nBrowseLocalProtocols none\nWebInterface No\nDefaultAuthType None\n"
         << "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n  Allow @LOCAL\n</Location>\n"
         << "<Policy default>\n  JobPrivateValues none\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    WriteFile(dir_ + "/etc/cupsd.conf", conf.str());

    // Start it in the foreground; it goes down with this test program.
    std::string output = dir_ + "/log/cupsd.out";
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *whyNot = "fork failed";
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        std::string confPath = dir_ + "/etc/cupsd.conf";
        std::string filesPath = dir_ + "/etc/cups-files.conf";
        execl(kCupsd, kCupsd, "-f", "-c", confPath.c_str(), "-s", filesPath.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;

    // Point this process and its children at it, then wait until it answers.
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    bool ready = WaitUntil(
        [&] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::string out;
            return Lp({"lpstat", "-r"}, &out) && out.find("scheduler is running") != std::string::npos;
        },
        kStartTimeout);
    if (!ready || pid_ < 0) {
        *whyNot = "the private CUPS scheduler did not come up: " + TailOf(output) +
                  TailOf(dir_ + "/log/error_log");
        Stop();
        return false;
    }
    return true;
}

void CupsScheduler::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, kStopTimeout);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        dir_.clear();
    }
}

bool CupsScheduler::Lp(const std::vector<std::string>& argv, std::string* out)
{
    std::vector<std::string> words = argv;
    words[0] = ToolPath(words[0]);
    RunOptions options;
    options.env = {{"CUPS_SERVER", socket_}, {"LC_ALL", "C"}};
    options.timeout = std::chrono::milliseconds(20000);
    ProcessResult result = RunProcess(words, options);
    if (out)
        *out = result.out + result.err;
    return result.exitCode == 0;
}

std::string CupsScheduler::OutputDir(const std::string& name) const { return dir_ + "/out/" + name; }

bool CupsScheduler::AddQueue(const std::string& name, const std::string& info)
{
    // Fresh output directory, writable by the backend's user.
    std::string out = OutputDir(name);
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    chmod(out.c_str(), 0777);
    std::vector<std::string> argv = {"lpadmin", "-p", name, "-E", "-v", "capture:" + out,
                                     "-o", "printer-error-policy=abort-job"};
    if (!info.empty()) {
        argv.push_back("-D");
        argv.push_back(info);
    }
    return Lp(argv);
}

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
    fs::create_directories(dir_ + "/pdf-spool", ec);
    chmod(PdfDir().c_str(), 0755);
    WriteFile(dir_ + "/etc/cups-pdf.conf", "Out " + PdfDir() + "\nAnonDirName " + PdfDir() + "\nSpool " + dir_ +
                                               "/pdf-spool\nLog " + dir_ + "/log\nGrp root\n");
    std::string backend = dir_ + "/serverbin/backend/cups-pdf";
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

std::vector<CapturedJob> CupsScheduler::Jobs(const std::string& name) const
{
    std::vector<CapturedJob> jobs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(OutputDir(name), ec)) {
        if (entry.path().extension() != ".prn")
            continue;
        CapturedJob job;
        job.id = std::atoi(entry.path().stem().c_str());
        job.bytes = ReadFile(entry.path().string());
        std::string title = OutputDir(name) + "/" + entry.path().stem().string() + ".title";
        if (FileExists(title))
            job.title = ReadFile(title);
        jobs.push_back(std::move(job));
    }
    std::sort(jobs.begin(), jobs.end(), [](const CapturedJob& a, const CapturedJob& b) { return a.id < b.id; });
    return jobs;
}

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

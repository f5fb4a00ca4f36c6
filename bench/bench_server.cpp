// Benchmark of the real TARNWICK program as an operator runs it (its window offscreen, its
// socket components, its spool folder, a launcher that deletes each job's data file), side by
// side with two socket sinks that write what they receive to files on the same filesystem:
// one large job and many small jobs from a client that waits for every acknowledgement, in
// interleaved rounds, then the server's own resident memory from 10 to 10 000 jobs. With
// --spool-growth instead: the data files that jobs through a real QX_BIN queue to a printer of a
// private CUPS scheduler leave in the spool folder. With --full-spool: small jobs into a spool
// folder on drive C: that holds the files of many earlier jobs, against the same folder empty.
#include "bench/bench_figures.h"
#include "peers/cups_scheduler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace benchfigures;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMegabyte = 1024 * 1024;
constexpr std::size_t kDefaultBigMegabytes = 256;   // bytes of the one large job
constexpr std::size_t kSmallJobBytes = 1024;        // bytes of each small job
constexpr int kDefaultSmallJobs = 1000;
constexpr int kDefaultRounds = 5;
constexpr int kMemoryFirstJobs = 10;                // the resident memory is read after these
constexpr int kMemoryAllJobs = 10000;               // ... and after these
constexpr std::size_t kClientWrite = kMegabyte;     // the client's write size
constexpr std::size_t kSinkReceive = 64 * 1024;     // the sinks' receive size
constexpr int kSinkBacklog = 128;
constexpr int kReplyWaitSeconds = 60;               // a reply that takes longer fails the bench
constexpr char kQueue[] = "lp";
constexpr char kLauncherVariable[] = "BENCH_SERVER_LAUNCHER";   // set: this program is the launcher
constexpr int kSpoolFirstJobs = 30;                 // spool growth: data files are counted after these
constexpr int kSpoolAllJobs = 100;                  // ... and after these
constexpr char kSpoolQueue[] = "bench_q";           // the private scheduler's printer of QX_BIN
constexpr int kSpoolWaitSeconds = 120;              // printing and launchers that take longer fail
constexpr char kRefusedLine[] = "Error printing ";  // the log line of a refused hand-off

std::string gProgram = std::string(SUITE_BIN_DIR) + "/tarnwick";   // the server program (--tarnwick)

// 'Failure' - the bench cannot go on; main reports it once the servers and sinks are gone.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// 'Fail()' - ends the bench through its destructors (which stop the programs it started).
[[noreturn]] void Fail(const std::string& what)
{
    throw Failure(what);
}

// 'Seconds()' - wall-clock seconds since a point in time.
double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// 'CpuSeconds()' - user and system time a process has used so far.
double CpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// 'WriteText()' - a file with the given content.
void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// ---------------------------------------------------------------------------------------------
// Sockets of the client and the sinks.

// 'Listener()' - a loopback listening socket on a port the system chooses.
int Listener(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, kSinkBacklog) != 0)
        Fail("cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// 'FreePort()' - a port nobody listens on right now.
int FreePort()
{
    int port = 0;
    ::close(Listener(port));
    return port;
}

// 'Connect()' - a connection to a loopback port; -1 when nobody listens.
int Connect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval limit{kReplyWaitSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

// 'SendAll()' - every byte, in writes of at most kClientWrite bytes.
void SendAll(int fd, const char* bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t n = ::send(fd, bytes, std::min(length, kClientWrite), MSG_NOSIGNAL);
        if (n <= 0) Fail("send failed");
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// 'WaitAck()' - the one byte 0x00 of a positive acknowledgement.
void WaitAck(int fd)
{
    char byte = 1;
    if (::recv(fd, &byte, 1, 0) != 1 || byte != 0) Fail("no acknowledgement");
}

// 'WaitClose()' - the peer's end of the connection.
void WaitClose(int fd)
{
    char buffer[256];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {}
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) Fail("the peer did not close");
}

// 'Job' - the bytes of one print job: its data repeat a pattern of printable text.
struct Job {
    std::size_t dataBytes;
    std::string pattern;   // the data, repeated (its length divides dataBytes or exceeds it)
    std::string control;

    explicit Job(std::size_t bytes) : dataBytes(bytes)
    {
        std::size_t patternBytes = std::min(bytes, kClientWrite);
        for (std::size_t i = 0; pattern.size() < patternBytes; ++i)
            pattern += (i % 64 == 63) ? '\n' : static_cast<char>('a' + i % 26);
        pattern.resize(patternBytes);
        control = "Hbenchhost\nPbench\nJbench job\nldfA001benchhost\nNbench job\n";
    }
    std::string CommandLine() const { return std::string("\x02") + kQueue + "\n"; }
    std::string ControlLine() const { return "\x02" + std::to_string(control.size()) + " cfA001benchhost\n"; }
    std::string DataLine() const { return "\x03" + std::to_string(dataBytes) + " dfA001benchhost\n"; }

    // 'SendData()' - the data bytes in large writes.
    void SendData(int fd) const
    {
        std::size_t left = dataBytes;
        while (left > 0) {
            std::size_t n = std::min(left, pattern.size());
            SendAll(fd, pattern.data(), n);
            left -= n;
        }
    }
};

constexpr char kZero[1] = {0};

// 'SendJobWithAcks()' - the job as an LPD client sends it, waiting for every acknowledgement;
// then the client ends the connection (the server keeps it open for a further job).
void SendJobWithAcks(int port, const Job& job)
{
    int fd = Connect(port);
    if (fd < 0) Fail("cannot connect");
    std::string line = job.CommandLine();
    SendAll(fd, line.data(), line.size());
    WaitAck(fd);
    line = job.ControlLine();
    SendAll(fd, line.data(), line.size());
    WaitAck(fd);
    SendAll(fd, job.control.data(), job.control.size());
    SendAll(fd, kZero, 1);
    WaitAck(fd);
    line = job.DataLine();
    SendAll(fd, line.data(), line.size());
    WaitAck(fd);
    job.SendData(fd);
    SendAll(fd, kZero, 1);
    WaitAck(fd);
    ::close(fd);
}

// 'SendJobStream()' - the same bytes without waiting (for the plain sink), then the end of
// sending and the sink's close once it has written everything.
void SendJobStream(int port, const Job& job)
{
    int fd = Connect(port);
    if (fd < 0) Fail("cannot connect");
    std::string head = job.CommandLine() + job.ControlLine() + job.control + std::string(1, '\0') + job.DataLine();
    SendAll(fd, head.data(), head.size());
    job.SendData(fd);
    SendAll(fd, kZero, 1);
    ::shutdown(fd, SHUT_WR);
    WaitClose(fd);
    ::close(fd);
}

// ---------------------------------------------------------------------------------------------
// The sinks: threads of this program, each on its own port, one connection at a time.

// 'WriteOut()' - every byte to a file.
void WriteOut(int file, const char* bytes, std::size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(file, bytes, count);
        if (n <= 0) Fail("sink write failed");
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
}

// 'Sink' - a listening thread that hands each connection to its handler.
class Sink {
public:
    using Handler = std::function<void(int connection, const fs::path& folder)>;
    Sink(fs::path folder, Handler handler) : folder_(std::move(folder)), handler_(std::move(handler))
    {
        fs::create_directories(folder_);
        listener_ = Listener(port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~Sink()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    void Run()
    {
        while (!stop_) {
            int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            timeval limit{kReplyWaitSeconds, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            handler_(connection, folder_);
        }
    }
    fs::path folder_;
    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// 'PlainSink()' - receives 64 KB at a time and writes it to a file, until the client's end.
void PlainSink(int connection, const fs::path& folder)
{
    fs::path path = folder / "plain.out";
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(kSinkReceive);
    ssize_t n;
    while ((n = ::recv(connection, buffer.data(), buffer.size(), 0)) > 0)
        WriteOut(file, buffer.data(), static_cast<std::size_t>(n));
    ::close(file);
    ::close(connection);
    ::unlink(path.c_str());
}

// 'Reader' - buffered receiving of the answering sink.
class Reader {
public:
    explicit Reader(int fd) : fd_(fd), buffer_(kSinkReceive) {}

    // 'Line()' - the bytes up to and with the next LF; false at the end of the connection.
    bool Line(std::string& line)
    {
        line.clear();
        for (;;) {
            if (at_ == end_ && !Fill()) return false;
            const char* start = buffer_.data() + at_;
            const void* lf = std::memchr(start, '\n', end_ - at_);
            std::size_t take = lf ? static_cast<const char*>(lf) - start + 1 : end_ - at_;
            line.append(start, take);
            at_ += take;
            if (lf) return true;
        }
    }

    // 'Copy()' - count bytes into the file (received 64 KB at a time), or past them for a
    // file of -1; false when the connection ends first.
    bool Copy(int file, std::size_t count)
    {
        while (count > 0) {
            if (at_ == end_ && !Fill()) return false;
            std::size_t take = std::min(count, end_ - at_);
            if (file >= 0) WriteOut(file, buffer_.data() + at_, take);
            at_ += take;
            count -= take;
        }
        return true;
    }

private:
    bool Fill()
    {
        ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (n <= 0) return false;
        at_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }
    int fd_;
    std::vector<char> buffer_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
};

// 'AnsweringSink()' - answers each step as an LPD server does: the command, then for each
// file its subcommand line, its bytes (written to a file) and its 0x00, each acknowledged.
void AnsweringSink(int connection, const fs::path& folder)
{
    Reader reader(connection);
    std::string line;
    fs::path paths[2] = {folder / "job.cnt", folder / "job.dat"};
    if (reader.Line(line)) {
        ::send(connection, kZero, 1, MSG_NOSIGNAL);
        for (int files = 0; files < 2 && reader.Line(line) && line.size() > 1; ++files) {
            const fs::path& path = paths[line[0] == '\x02' ? 0 : 1];
            std::size_t size = std::strtoul(line.c_str() + 1, nullptr, 10);
            int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ::send(connection, kZero, 1, MSG_NOSIGNAL);
            bool whole = reader.Copy(file, size) && reader.Copy(-1, sizeof kZero);
            ::close(file);
            if (!whole) break;
            ::send(connection, kZero, 1, MSG_NOSIGNAL);
        }
    }
    ::close(connection);
    for (const fs::path& path : paths) ::unlink(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// The real program.

// 'Tarnwick' - the server program running offscreen with a drive C:, a spool folder and a
// launcher: this program (a host path as the spool folder, on a port without a printer), or
// another one on a printer and port, with C:\SPOOL as the spool folder.
class Tarnwick {
public:
    // 'launcher' - the queue's launcher, on 'driver' and 'printerPort' (default: this program on
    // a port without a printer); 'program' - another build's tarnwick (default: this build's);
    // 'spoolDir' - the spool folder as the settings name it (default: its host path for this
    // program as the launcher, else C:\\SPOOL).
    Tarnwick(const fs::path& folder, const std::string& launcher, const std::string& driver = "",
             const std::string& printerPort = "", std::string program = "", std::string spoolDir = "")
        : drive_(folder / "drive"), cwd_(folder / "cwd")
    {
        fs::create_directories(drive_ / "SPOOL");
        fs::create_directories(drive_ / "WINDOWS");
        fs::create_directories(cwd_);
        port_ = FreePort();
        bool ownLauncher = printerPort.empty();
        if (spoolDir.empty()) spoolDir = ownLauncher ? (drive_ / "SPOOL").string() : "C:\\SPOOL";
        WriteText(cwd_ / "tarnwick.ini",
                  "[server]\r\nport=" + std::to_string(port_) +
                      "\r\nspooldir=" + spoolDir + "\r\nuselogfile=1\r\ndebug=0\r\ntimeout=60\r\n"
                      "showclosedialog=0\r\ndeleteoldfiles=0\r\nusehostslpd=0\r\n"
                      "[queue1]\r\nname=" + kQueue + "\r\nlaunch=" + launcher +
                      "\r\ndriver=" + (ownLauncher ? "Bench Printer" : driver) +
                      "\r\nport=" + (ownLauncher ? "FILE:" : printerPort) + "\r\n");
        if (program.empty()) program = gProgram;
        std::string errors = (folder / "tarnwick.stderr").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);   // the server ends with the bench, however it ends
            if (::chdir(cwd_.c_str()) != 0) ::_exit(126);
            ::setenv("WIN16_DRIVE_C", drive_.c_str(), 1);
            ::setenv("WIN16_NOTICES", "stderr", 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("HOME", drive_.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", drive_.c_str(), 1);
            ::setenv(kLauncherVariable, "1", 1);
            int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up once it listens.
        auto start = Clock::now();
        for (;;) {
            int fd = Connect(port_);
            if (fd >= 0) {
                ::close(fd);   // an accepted connection that sends nothing; the sweep ends it
                break;
            }
            if (Seconds(start) > 20) Fail("tarnwick did not start (see " + errors + ")");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Tarnwick()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    fs::path spool() const { return drive_ / "SPOOL"; }

    const fs::path& drive() const { return drive_; }

    // 'DataFilesLeft()' - the jobs' data files in the spool folder.
    int DataFilesLeft() const
    {
        int left = 0;
        for (const auto& entry : fs::directory_iterator(drive_ / "SPOOL"))
            left += entry.path().extension() == ".dat";
        return left;
    }

    // 'WaitForLaunchers()' - until every data file has been deleted by its launcher.
    void WaitForLaunchers() const
    {
        auto start = Clock::now();
        while (Seconds(start) < 60) {
            if (DataFilesLeft() == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Fail("data files were left in the spool folder");
    }

private:
    fs::path drive_;
    fs::path cwd_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// 'RunAsLauncher()' - the queue's launcher: deletes the job's data file (its first word). The
// file's name is the spool folder's path (a host path, or one on drive C:) with '\' as a
// separator (a small program of no libraries of its own: what the server pays for its start is the start
// of a program, not of a print system's client).
int RunAsLauncher(int argc, char** argv)
{
    if (argc < 2) return 1;
    std::string host = argv[1];
    std::replace(host.begin(), host.end(), '\\', '/');
    // A spool folder on drive C: names the file by its drive path; the drive's folder is in
    // WIN16_DRIVE_C, which the launcher has from the server.
    const char* driveC = std::getenv("WIN16_DRIVE_C");
    if (driveC && host.size() >= 2 && (host[0] == 'C' || host[0] == 'c') && host[1] == ':')
        host = driveC + host.substr(2);
    return ::unlink(host.c_str()) != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Spool growth: jobs through the QX_BIN queue to a printer of a private CUPS scheduler.

// 'LinesOf()' - the number of lines of a text file that start with 'head' (0 when it does not
// exist).
int LinesOf(const fs::path& path, const std::string& head = "")
{
    std::ifstream in(path, std::ios::binary);
    int count = 0;
    for (std::string line; std::getline(in, line);) count += line.starts_with(head);
    return count;
}

// 'RunSpoolGrowth()' - sends jobs one after the other to TARNWICK, whose queue starts QX_BIN on
// each; counts the data files left in the spool folder once the printer has every job, and
// once every launcher has written its log line, after the first jobs and after all of them.
// A hand-off the scheduler refused leaves its file by right: it is counted apart.
int RunSpoolGrowth(const fs::path& folder, int allJobs)
{
    printpeer::PrivateScheduler cups;
    std::string whyNot;
    if (!cups.Start(FreePort(), &whyNot)) Fail("no private CUPS scheduler: " + whyNot);
    if (!cups.AddQueue(kSpoolQueue)) Fail("the scheduler refused the queue");
    std::string port = std::string("CUPS:") + kSpoolQueue;
    Tarnwick server(folder / "spool_growth", std::string(SUITE_BIN_DIR) + "/qx_bin", kSpoolQueue, port);
    fs::path log = server.drive() / "qx_bin.log";
    WriteText(server.drive() / "WINDOWS" / "filters.ini", "[qx_bin]\r\nlogfile=c:\\qx_bin.log\r\n");

    Job small(kSmallJobBytes);
    std::printf("spool growth: jobs of %zu bytes through QX_BIN to a CUPS printer, one after the other\n",
                kSmallJobBytes);
    int sent = 0;
    for (int checkpoint : {kSpoolFirstJobs, allJobs}) {
        for (; sent < checkpoint; ++sent) SendJobWithAcks(server.port(), small);

        // Until every launcher has ended; the files left at the moment the printer has them all.
        int whenPrinted = -1;
        auto start = Clock::now();
        for (;;) {
            bool printed = static_cast<int>(cups.Jobs(kSpoolQueue).size()) >= sent;
            if (printed && whenPrinted < 0) whenPrinted = server.DataFilesLeft();
            if (LinesOf(log) >= sent) break;
            if (Seconds(start) > kSpoolWaitSeconds) Fail("launchers did not end");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int whenEnded = server.DataFilesLeft();
        int printed = static_cast<int>(cups.Jobs(kSpoolQueue).size());
        std::printf("  after %4d jobs: %4d printed, %4d refused; data files left: %4d once every launcher has "
                    "ended",
                    sent, printed, LinesOf(log, kRefusedLine), whenEnded);
        if (whenPrinted >= 0)
            std::printf(", %4d once the printer had every job\n", whenPrinted);
        else
            std::printf(" (the printer never had every job)\n");
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Rounds and figures.

// 'Print()' - one line: median and range.
void Print(const char* name, const Figures& f, const char* unit)
{
    std::printf("  %-34s median %9.1f %-6s (range %.1f .. %.1f)\n", name, f.Median(), unit, f.Low(), f.High());
}

// 'RunBench()' - the rounds, the memory and the figures.
int RunBench(int argc, char** argv)
{

    std::string base = DefaultFolder();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--folder") == 0) base = argv[i + 1];
    const int rounds = static_cast<int>(Option(argc, argv, "--rounds", kDefaultRounds));
    const std::size_t bigBytes = static_cast<std::size_t>(Option(argc, argv, "--big-mb", kDefaultBigMegabytes)) * kMegabyte;
    const int smallJobs = static_cast<int>(Option(argc, argv, "--small-jobs", kDefaultSmallJobs));
    const int memoryJobs = static_cast<int>(Option(argc, argv, "--memory-jobs", kMemoryAllJobs));
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--tarnwick") == 0) gProgram = argv[i + 1];
    const fs::path folder = RunFolder(base, "bench_server_");
    std::string self = fs::canonical("/proc/self/exe").string();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--spool-growth") == 0) {
            int result = RunSpoolGrowth(folder, static_cast<int>(Option(argc, argv, "--spool-jobs", kSpoolAllJobs)));
            fs::remove_all(folder);
            return result;
        }
    }

    Job big(bigBytes);
    Job small(kSmallJobBytes);
    const double bigMb = static_cast<double>(bigBytes) / kMegabyte;

    // The contenders, all writing into the one folder's filesystem.
    Figures serverBig, plainBig, answeringBig, serverSmall, plainSmall, answeringSmall, serverCpuBig, serverCpuSmall;
    {
        Tarnwick server(folder / "tarnwick", self);
        Sink plain(folder / "plain", PlainSink);
        Sink answering(folder / "answering", AnsweringSink);

        for (int round = 0; round < rounds; ++round) {
            // One large job each, in an order that turns with the round.
            std::vector<std::function<void()>> bigRuns = {
                [&] {
                    double cpu = CpuSeconds(server.pid());
                    auto start = Clock::now();
                    SendJobWithAcks(server.port(), big);
                    double seconds = Seconds(start);
                    serverBig.values.push_back(bigMb / seconds);
                    serverCpuBig.values.push_back((CpuSeconds(server.pid()) - cpu) / seconds * 100);
                    server.WaitForLaunchers();
                },
                [&] {
                    auto start = Clock::now();
                    SendJobStream(plain.port(), big);
                    plainBig.values.push_back(bigMb / Seconds(start));
                },
                [&] {
                    auto start = Clock::now();
                    SendJobWithAcks(answering.port(), big);
                    answeringBig.values.push_back(bigMb / Seconds(start));
                },
            };
            for (std::size_t i = 0; i < bigRuns.size(); ++i) bigRuns[(i + round) % bigRuns.size()]();

            // Many small jobs each, one after the other.
            std::vector<std::function<void()>> smallRuns = {
                [&] {
                    double cpu = CpuSeconds(server.pid());
                    auto start = Clock::now();
                    for (int j = 0; j < smallJobs; ++j) SendJobWithAcks(server.port(), small);
                    double seconds = Seconds(start);
                    serverSmall.values.push_back(smallJobs / seconds);
                    serverCpuSmall.values.push_back((CpuSeconds(server.pid()) - cpu) / seconds * 100);
                    server.WaitForLaunchers();
                },
                [&] {
                    auto start = Clock::now();
                    for (int j = 0; j < smallJobs; ++j) SendJobStream(plain.port(), small);
                    plainSmall.values.push_back(smallJobs / Seconds(start));
                },
                [&] {
                    auto start = Clock::now();
                    for (int j = 0; j < smallJobs; ++j) SendJobWithAcks(answering.port(), small);
                    answeringSmall.values.push_back(smallJobs / Seconds(start));
                },
            };
            for (std::size_t i = 0; i < smallRuns.size(); ++i) smallRuns[(i + round) % smallRuns.size()]();
            std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
        }
    }

    // The server's own memory: a fresh program, after the first jobs and after all of them.
    long firstKb = 0, allKb = 0;
    {
        Tarnwick server(folder / "memory", self);
        for (int j = 0; j < kMemoryFirstJobs; ++j) SendJobWithAcks(server.port(), small);
        server.WaitForLaunchers();
        firstKb = ResidentKb(server.pid());
        for (int j = kMemoryFirstJobs; j < memoryJobs; ++j) SendJobWithAcks(server.port(), small);
        server.WaitForLaunchers();
        allKb = ResidentKb(server.pid());
    }

    std::printf("TARNWICK against socket sinks, %d interleaved rounds, files on %s\n", rounds, base.c_str());
    std::printf("one job of %.0f MB (MB = 2^20 bytes):\n", bigMb);
    Print("tarnwick", serverBig, "MB/s");
    Print("plain sink (64 KB receive, write)", plainBig, "MB/s");
    Print("answering sink", answeringBig, "MB/s");
    Print("tarnwick CPU while receiving", serverCpuBig, "%");
    std::printf("  ratio tarnwick / plain sink: %.2f (median of each)\n", serverBig.Median() / plainBig.Median());
    std::printf("%d jobs of %zu bytes, one after the other:\n", smallJobs, kSmallJobBytes);
    Print("tarnwick", serverSmall, "jobs/s");
    Print("answering sink", answeringSmall, "jobs/s");
    Print("plain sink (no answers)", plainSmall, "jobs/s");
    Print("tarnwick CPU while receiving", serverCpuSmall, "%");
    std::printf("  ratio tarnwick / answering sink: %.2f (median of each)\n",
                serverSmall.Median() / answeringSmall.Median());
    std::printf("tarnwick resident memory: %ld kB after %d jobs, %ld kB after %d jobs (%+ld kB)\n", firstKb,
                kMemoryFirstJobs, allKb, memoryJobs, allKb - firstKb);
    fs::remove_all(folder);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Case --full-spool: small jobs into a spool folder on drive C: (C:\SPOOL, as the bundled
// settings name it) that holds the files of many earlier jobs, against the same folder empty.

constexpr int kFullSpoolFiles[] = {0, 1000, 10000};   // files of earlier jobs in the folder
constexpr int kDefaultFullSpoolJobs = 300;            // jobs per server and round
constexpr char kDriveSpool[] = "C:\\SPOOL";

// 'FillSpool()' - 'count' kept control files of earlier jobs, with eight-digit names.
void FillSpool(const fs::path& spool, int count)
{
    const Job earlier(kSmallJobBytes);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%08d.cnt", i * 7919 % 100000000);
        WriteText(spool / name, earlier.control);
    }
}

// 'RunFullSpoolBench()' - for this build's tarnwick (and another build's with --reference-bin
// DIR): one server per folder size, in interleaved rounds of small jobs each.
int RunFullSpoolBench(int argc, char** argv)
{
    std::string base = DefaultFolder();
    std::string referenceBin;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--folder") == 0) base = argv[i + 1];
        if (std::strcmp(argv[i], "--reference-bin") == 0) referenceBin = argv[i + 1];
    }
    const int rounds = static_cast<int>(Option(argc, argv, "--rounds", kDefaultRounds));
    const int jobs = static_cast<int>(Option(argc, argv, "--full-spool-jobs", kDefaultFullSpoolJobs));
    const fs::path folder = RunFolder(base, "bench_server_spool_");
    std::string self = fs::canonical("/proc/self/exe").string();
    const Job small(kSmallJobBytes);

    // The servers: each build with each folder size.
    struct Contender {
        std::string name;
        int files;
        std::unique_ptr<Tarnwick> server;
        Figures rate;
        Figures cpu;   // the server's processor time per job, in microseconds
    };
    std::vector<std::pair<std::string, std::string>> builds = {{"this build", ""}};
    if (!referenceBin.empty()) builds.push_back({"reference " + referenceBin, referenceBin + "/tarnwick"});
    std::vector<Contender> contenders;
    for (const auto& [buildName, program] : builds) {
        for (int files : kFullSpoolFiles) {
            Contender c{buildName, files, nullptr, {}, {}};
            fs::path own = folder / ("b" + std::to_string(contenders.size()));
            fs::create_directories(own / "drive" / "SPOOL");
            FillSpool(own / "drive" / "SPOOL", files);
            c.server = std::make_unique<Tarnwick>(own, self, "", "", program, kDriveSpool);
            contenders.push_back(std::move(c));
        }
    }

    // Interleaved rounds, the order turning with the round.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            Contender& c = contenders[(i + static_cast<std::size_t>(round)) % contenders.size()];
            double cpu = CpuSeconds(c.server->pid());
            auto start = Clock::now();
            for (int j = 0; j < jobs; ++j) SendJobWithAcks(c.server->port(), small);
            c.rate.values.push_back(jobs / Seconds(start));
            c.cpu.values.push_back((CpuSeconds(c.server->pid()) - cpu) / jobs * 1e6);
            c.server->WaitForLaunchers();
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }

    std::printf("TARNWICK, %d jobs of %zu bytes per round, spool folder %s holding the files of earlier "
                "jobs, %d interleaved rounds, files on %s\n",
                jobs, kSmallJobBytes, kDriveSpool, rounds, base.c_str());
    for (std::size_t first = 0; first < contenders.size(); first += std::size(kFullSpoolFiles)) {
        const Contender& empty = contenders[first];
        std::printf("%s:\n", empty.name.c_str());
        for (std::size_t k = first; k < first + std::size(kFullSpoolFiles); ++k) {
            const Contender& c = contenders[k];
            std::size_t left = 0;
            for (const auto& entry : fs::directory_iterator(c.server->spool())) left += entry.is_regular_file();
            std::string label = std::to_string(c.files) + " files (" + std::to_string(left) + " at the end)";
            Print(label.c_str(), c.rate, "jobs/s");
            Print("  tarnwick CPU per job", c.cpu, "us");
            if (c.files > 0)
                std::printf("  ratio %d files / empty folder: %.2f (median of each)\n", c.files,
                            c.rate.Median() / empty.rate.Median());
        }
    }
    contenders.clear();
    fs::remove_all(folder);
    return 0;
}

}  // namespace

// 'main()' - bench_server [--folder DIR] [--rounds N] [--big-mb M] [--small-jobs K]
//            [--memory-jobs J] [--tarnwick PROGRAM]; bench_server --spool-growth [--folder DIR]
//            [--spool-jobs J] (as root); bench_server --full-spool [--folder DIR] [--rounds N]
//            [--full-spool-jobs K] [--reference-bin DIR]; as the queue's launcher (started by
//            the server): FILE ...
int main(int argc, char** argv)
{
    if (std::getenv(kLauncherVariable) != nullptr) return RunAsLauncher(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    try {
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], "--full-spool") == 0) return RunFullSpoolBench(argc, argv);
        return RunBench(argc, argv);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "bench_server: %s\n", failure.what());
        return 1;
    }
}

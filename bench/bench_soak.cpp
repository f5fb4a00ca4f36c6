// Soak benchmark of the real TARNWICK program: many jobs of random sizes from several clients at
// once, each data file checksummed by a recording launcher as it receives it; lost, corrupted
// and duplicated jobs (all must be 0), jobs per second and the server's resident memory before
// and after, side by side with an answering sink of this program that spools and checksums the
// same jobs itself.
#include "bench/bench_figures.h"
#include "platform/win/paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchfigures::Option;
using benchfigures::ResidentKb;
using benchfigures::RunFolder;

constexpr int kDefaultJobs = 10000;
constexpr int kDefaultClients = 4;                 // below the server's five connections
constexpr std::size_t kDefaultMaxBytes = 200 * 1024;
constexpr std::uint32_t kDefaultSeed = 1179;
constexpr int kReplySeconds = 60;                  // an answer that takes longer counts as none
constexpr int kSettleSeconds = 120;                // launchers still running after the last job
constexpr char kQueue[] = "lp";
constexpr char kLauncherVariable[] = "BENCH_SOAK_RECORD";   // set: this program is the launcher
constexpr char kZero = '\0';
constexpr std::uint64_t kFnvOffset = 1469598103934665603ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// 'Fail()' - the bench cannot go on.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_soak: %s\n", what.c_str());
    std::exit(1);
}

// 'Checksum()' - 64-bit FNV-1a of some bytes, carried on from an earlier part.
std::uint64_t Checksum(const char* bytes, std::size_t count, std::uint64_t sum = kFnvOffset)
{
    for (std::size_t i = 0; i < count; ++i)
        sum = (sum ^ static_cast<unsigned char>(bytes[i])) * kFnvPrime;
    return sum;
}

// 'ReadWhole()' - a file's bytes ("" when it cannot be read).
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------------------------
// The jobs and the client that sends them.

// 'SoakJob' - job number n: its data of a random size and random bytes, drawn from the seed.
struct SoakJob {
    int number;
    std::string data;
    std::string control;

    SoakJob(int n, std::uint32_t seed, std::size_t maxBytes) : number(n)
    {
        std::mt19937 draw(seed * 2654435761u + static_cast<std::uint32_t>(n));
        data.resize(std::uniform_int_distribution<std::size_t>(1, maxBytes)(draw));
        for (char& c : data)
            c = static_cast<char>(draw());
        control = "Hsoakhost\nPsoak\nJ" + std::to_string(n) + "\nldfA001soakhost\nNsoak\n";
    }
};

// 'LpdConnection' - one client connection on loopback that waits for every answer.
class LpdConnection {
public:
    explicit LpdConnection(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        timeval limit{kReplySeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~LpdConnection()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }

    // 'Put()' - every byte; false when the connection refuses them.
    bool Put(const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }

    // 'Rest()' - what comes until the peer closes (or the wait runs out).
    std::string Rest()
    {
        std::string got;
        char buffer[512];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            got.append(buffer, static_cast<std::size_t>(n));
        return got;
    }

    // 'Acknowledged()' - whether the next byte that comes is the positive acknowledgement.
    bool Acknowledged()
    {
        char byte = 1;
        return ::recv(fd_, &byte, 1, 0) == 1 && byte == kZero;
    }

    // 'SendJob()' - the job as an RFC 1179 client sends it: command, control file, data file,
    // each step after the answer to the one before; whether the last acknowledgement came.
    bool SendJob(const SoakJob& job)
    {
        std::string data = job.data + kZero;
        std::string control = job.control + kZero;
        return Put(std::string("\x02") + kQueue + "\n") && Acknowledged() &&
               Put("\x02" + std::to_string(job.control.size()) + " cfA001soakhost\n") && Acknowledged() &&
               Put(control) && Acknowledged() &&
               Put("\x03" + std::to_string(job.data.size()) + " dfA001soakhost\n") && Acknowledged() &&
               Put(data) && Acknowledged();
    }

private:
    int fd_ = -1;
};

// 'Sending' - the figures of one run of the clients.
struct Sending {
    int acknowledged = 0;
    int refused = 0;       // jobs whose last acknowledgement never came (the client would resend)
    double seconds = 0;
    std::vector<bool> acked;
};

// 'SendAll()' - jobs 0 to count - 1 from so many clients at once, each taking the next job.
Sending SendAll(int port, int count, int clients, std::uint32_t seed, std::size_t maxBytes)
{
    Sending result;
    result.acked.assign(static_cast<std::size_t>(count), false);
    std::atomic<int> next{0};
    std::mutex figures;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int n = next++; n < count; n = next++) {
                SoakJob job(n, seed, maxBytes);
                LpdConnection connection(port);
                bool done = connection.open() && connection.SendJob(job);
                std::lock_guard<std::mutex> hold(figures);
                result.acked[static_cast<std::size_t>(n)] = done;
                (done ? result.acknowledged : result.refused)++;
            }
        });
    for (std::thread& t : threads)
        t.join();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// ---------------------------------------------------------------------------------------------
// The recording launcher and what it recorded.

// 'Record()' - one line a job: its number, the data file's size and checksum.
std::string Record(const std::string& number, std::size_t size, std::uint64_t sum)
{
    return number + " " + std::to_string(size) + " " + std::to_string(sum) + "\n";
}

// 'RunAsLauncher()' - the queue's launcher: reads the job's data file (its first word) and the
// kept control file of the same name, appends number, size and checksum to the record file in
// one write, and removes both files.
int RunAsLauncher(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    std::string data = win::HostPath(argv[1]);
    std::string control = data.substr(0, data.size() - 4) + ".cnt";
    std::string bytes = ReadWhole(data);
    std::string number = "?";
    std::istringstream lines(ReadWhole(control));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == 'J')
            number = line.substr(1);
    std::string record = Record(number, bytes.size(), Checksum(bytes.data(), bytes.size()));
    int file = ::open(std::getenv(kLauncherVariable), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    bool written = file >= 0 && ::write(file, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    if (file >= 0)
        ::close(file);
    ::unlink(data.c_str());
    ::unlink(control.c_str());
    return written ? 0 : 1;
}

// 'Tally' - what the records say against the jobs that were acknowledged.
struct Tally {
    int recorded = 0;
    int lost = 0;         // acknowledged, never recorded
    int corrupted = 0;    // recorded with another size or checksum than sent
    int duplicated = 0;   // recorded more than once
    int unasked = 0;      // recorded although not acknowledged, or of no job
};

// 'Count()' - the records of a file against the jobs.
Tally Count(const std::string& recordFile, const Sending& sent, std::uint32_t seed, std::size_t maxBytes)
{
    Tally tally;
    std::map<int, std::vector<std::pair<std::size_t, std::uint64_t>>> seen;
    std::istringstream lines(ReadWhole(recordFile));
    for (std::string number, size, sum; lines >> number >> size >> sum;) {
        ++tally.recorded;
        char* end = nullptr;
        long n = std::strtol(number.c_str(), &end, 10);
        if (*end != '\0' || n < 0 || n >= static_cast<long>(sent.acked.size())) {
            ++tally.unasked;
            continue;
        }
        seen[static_cast<int>(n)].emplace_back(std::stoull(size), std::stoull(sum));
    }
    for (int n = 0; n < static_cast<int>(sent.acked.size()); ++n) {
        auto found = seen.find(n);
        if (found == seen.end()) {
            tally.lost += sent.acked[static_cast<std::size_t>(n)] ? 1 : 0;
            continue;
        }
        if (!sent.acked[static_cast<std::size_t>(n)])
            ++tally.unasked;
        tally.duplicated += static_cast<int>(found->second.size()) - 1;
        SoakJob job(n, seed, maxBytes);
        std::pair<std::size_t, std::uint64_t> expected{job.data.size(), Checksum(job.data.data(), job.data.size())};
        for (const auto& record : found->second)
            tally.corrupted += record != expected ? 1 : 0;
    }
    return tally;
}

// 'WaitForRecords()' - until the record file holds so many lines, or the time is up.
void WaitForRecords(const std::string& recordFile, int lines)
{
    auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < kSettleSeconds) {
        std::string all = ReadWhole(recordFile);
        if (static_cast<int>(std::count(all.begin(), all.end(), '\n')) >= lines)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// ---------------------------------------------------------------------------------------------
// The real program and the reference sink.

// 'FreeLoopbackPort()' - a port that nobody listens on right now.
int FreeLoopbackPort(int& listener)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("no loopback port");
    return ntohs(address.sin_port);
}

// 'Server' - tarnwick offscreen with a drive C: of its own in the folder, notices on standard
// error, one queue whose launcher is this program recording into recordFile.
class Server {
public:
    Server(const fs::path& folder, const std::string& recordFile)
    {
        fs::path drive = folder / "drive";
        fs::path cwd = folder / "cwd";
        fs::create_directories(drive / "SPOOL");
        fs::create_directories(cwd);
        fs::path runtime = folder / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        int probe = -1;
        port_ = FreeLoopbackPort(probe);
        ::close(probe);
        std::string self = fs::canonical("/proc/self/exe").string();
        std::ofstream(cwd / "tarnwick.ini", std::ios::binary)
            << "[server]\r\nport=" << port_ << "\r\nspooldir=C:\\SPOOL\r\nuselogfile=1\r\ndebug=0\r\n"
            << "timeout=60\r\nshowclosedialog=0\r\n[queue1]\r\nname=" << kQueue << "\r\nlaunch=" << self
            << "\r\ndriver=Soak Printer\r\nport=FILE:\r\nwritecontrolfile=1\r\n";
        errors_ = (folder / "tarnwick.stderr").string();
        std::string program = std::string(SUITE_BIN_DIR) + "/tarnwick";
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(126);
            ::setenv("WIN16_DRIVE_C", drive.c_str(), 1);
            ::setenv("WIN16_NOTICES", "stderr", 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("HOME", drive.c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::setenv(kLauncherVariable, recordFile.c_str(), 1);
            int err = ::open(errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ::dup2(err, 2);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up once it answers a queue-state request.
        auto start = Clock::now();
        while (!Answers()) {
            if (std::chrono::duration<double>(Clock::now() - start).count() > 20)
                Fail("tarnwick did not start (see " + errors_ + ")");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Server()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string Errors() const { return ReadWhole(errors_); }

private:
    // 'Answers()' - a short queue-state request gets its answer.
    bool Answers() const
    {
        LpdConnection connection(port_);
        return connection.open() && connection.Put(std::string("\x03") + kQueue + "\n") && !connection.Rest().empty();
    }

    int port_ = 0;
    pid_t pid_ = -1;
    std::string errors_;
};

// 'ReceiveLine()' - bytes up to and with LF, one at a time (the lines are short).
bool ReceiveLine(int fd, std::string& line)
{
    line.clear();
    for (char c = 0; c != '\n';) {
        if (::recv(fd, &c, 1, 0) != 1)
            return false;
        line.push_back(c);
    }
    return true;
}

// 'SinkJob()' - one connection of the answering sink: each step acknowledged as an LPD server
// does; the data file written to the folder, then read back and checksummed as the launcher
// does, recorded, removed.
void SinkJob(int fd, const fs::path& folder, const std::string& recordFile, std::mutex& records)
{
    std::string line;
    std::string number = "?";
    if (!ReceiveLine(fd, line) || ::send(fd, &kZero, 1, MSG_NOSIGNAL) != 1)
        return;
    for (int files = 0; files < 2 && ReceiveLine(fd, line); ++files) {
        bool data = line[0] == '\x03';
        std::size_t size = std::strtoul(line.c_str() + 1, nullptr, 10);
        fs::path path = folder / (std::to_string(fd) + (data ? ".dat" : ".cnt"));
        int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::send(fd, &kZero, 1, MSG_NOSIGNAL);
        std::vector<char> buffer(64 * 1024);
        for (std::size_t left = size; left > 0;) {
            ssize_t n = ::recv(fd, buffer.data(), std::min(left, buffer.size()), 0);
            if (n <= 0 || ::write(file, buffer.data(), static_cast<std::size_t>(n)) != n)
                break;
            left -= static_cast<std::size_t>(n);
        }
        char terminator = 1;
        ::recv(fd, &terminator, 1, 0);
        ::close(file);
        std::string bytes = ReadWhole(path);
        ::unlink(path.c_str());
        if (!data) {
            std::istringstream control(bytes);
            for (std::string l; std::getline(control, l);)
                if (!l.empty() && l[0] == 'J')
                    number = l.substr(1);
        } else {
            std::string record = Record(number, bytes.size(), Checksum(bytes.data(), bytes.size()));
            std::lock_guard<std::mutex> hold(records);
            std::ofstream(recordFile, std::ios::app | std::ios::binary) << record;
        }
        ::send(fd, &kZero, 1, MSG_NOSIGNAL);
    }
}

// 'Sink' - the reference: a loopback listener whose every connection gets a thread of its own.
class Sink {
public:
    Sink(const fs::path& folder, const std::string& recordFile) : folder_(folder), recordFile_(recordFile)
    {
        fs::create_directories(folder_);
        port_ = FreeLoopbackPort(listener_);
        if (::listen(listener_, 64) != 0)
            Fail("the sink cannot listen");
        thread_ = std::thread([this] {
            for (;;) {
                int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return;
                std::thread([this, fd] {
                    SinkJob(fd, folder_, recordFile_, records_);
                    ::close(fd);
                }).detach();
            }
        });
    }
    ~Sink()
    {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    fs::path folder_;
    std::string recordFile_;
    std::mutex records_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// 'Report()' - the figures of one contender.
void Report(const char* name, const Sending& sent, const Tally& tally)
{
    std::printf("%-28s %6d acknowledged, %d not acknowledged, %d recorded, %.1f s, %.1f jobs/s\n", name,
                sent.acknowledged, sent.refused, tally.recorded, sent.seconds, sent.acknowledged / sent.seconds);
    std::printf("%-28s lost %d, corrupted %d, duplicated %d, recorded without acknowledgement %d\n", "",
                tally.lost, tally.corrupted, tally.duplicated, tally.unasked);
}

}  // namespace

// 'main()' - bench_soak [--jobs N] [--clients C] [--max-bytes B] [--seed S]
int main(int argc, char** argv)
{
    if (std::getenv(kLauncherVariable) != nullptr)
        return RunAsLauncher(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    const int jobs = static_cast<int>(Option(argc, argv, "--jobs", kDefaultJobs));
    const int clients = static_cast<int>(Option(argc, argv, "--clients", kDefaultClients));
    const auto maxBytes = static_cast<std::size_t>(Option(argc, argv, "--max-bytes", kDefaultMaxBytes));
    const auto seed = static_cast<std::uint32_t>(Option(argc, argv, "--seed", kDefaultSeed));
    const fs::path folder = RunFolder(fs::temp_directory_path(), "bench_soak_");

    // The real program, its launcher recording each data file.
    std::string serverRecords = (folder / "tarnwick.records").string();
    Sending serverSent;
    Tally serverTally;
    long before = 0, after = 0;
    std::string errors;
    {
        Server server(folder / "tarnwick", serverRecords);
        before = ResidentKb(server.pid());
        serverSent = SendAll(server.port(), jobs, clients, seed, maxBytes);
        WaitForRecords(serverRecords, serverSent.acknowledged);
        after = ResidentKb(server.pid());
        errors = server.Errors();
    }
    serverTally = Count(serverRecords, serverSent, seed, maxBytes);

    // The reference: the same jobs into an answering sink that spools and checksums them itself.
    std::string sinkRecords = (folder / "sink.records").string();
    Sending sinkSent;
    {
        Sink sink(folder / "sink", sinkRecords);
        sinkSent = SendAll(sink.port(), jobs, clients, seed, maxBytes);
    }
    WaitForRecords(sinkRecords, sinkSent.acknowledged);
    Tally sinkTally = Count(sinkRecords, sinkSent, seed, maxBytes);

    std::printf("%d jobs of 1 to %zu random bytes from %d clients at once (seed %u), files in %s\n", jobs, maxBytes,
                clients, seed, folder.c_str());
    Report("tarnwick + launcher", serverSent, serverTally);
    std::printf("%-28s resident memory %ld kB before, %ld kB after (%+ld kB)\n", "", before, after, after - before);
    if (!errors.empty())
        std::printf("%-28s standard error: %s\n", "", errors.c_str());
    Report("answering sink (reference)", sinkSent, sinkTally);
    std::printf("ratio tarnwick / sink: %.2f\n",
                (serverSent.acknowledged / serverSent.seconds) / (sinkSent.acknowledged / sinkSent.seconds));
    bool clean = serverTally.lost == 0 && serverTally.corrupted == 0 && serverTally.duplicated == 0 &&
                 serverTally.unasked == 0 && serverSent.refused == 0;
    fs::remove_all(folder);
    return clean ? 0 : 2;
}

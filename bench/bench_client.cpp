// Benchmark of LPD clients as a user runs them: one 256 MB file and many files of 1 KB, each
// sent as one print job to the same receiver on loopback, by every client of the list side by
// side in one run, in interleaved rounds (the order of the clients turns with the round), with
// medians and ranges; then EBBSTONE's resident memory after 10 and after 10 000 jobs.
// The reference is rlpr -N; each further client is compared with it in the closing note.
#include "bench/bench_figures.h"
#include "peers/lpd_sink.h"
#include "peers/shell_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchfigures::DefaultFolder;
using benchfigures::Figures;
using benchfigures::Option;
using benchfigures::TextOption;

constexpr std::size_t kBigFile = 256u * 1024 * 1024;   // bytes of the one large file
constexpr std::size_t kSmallFile = 1024;               // bytes of each small file
constexpr int kDefaultSmallJobs = 300;                 // small jobs of each client in each round
constexpr int kDefaultRounds = 3;
constexpr int kMemoryFirstJobs = 10;                   // EBBSTONE's memory is read after these
constexpr int kDefaultMemoryJobs = 10000;              // ... and after these
constexpr int kEmptyEvery = 1000;                      // jobs after which the receiver's folder is emptied
constexpr std::chrono::seconds kJobWait{60};           // how long the receiver may take to count a job
constexpr char kRlpr[] = "/usr/bin/rlpr";
constexpr char kDriver[] = SUITE_BIN_DIR "/../bench/ebbstone_driver";   // EBBSTONE's window, driven
constexpr char kQueue[] = "lp";

// 'SendOutcome' - what a client reports about one job.
struct SendOutcome {
    bool ok = false;
    long peakKb = 0;   // the client's peak resident memory for this job (0: not measured)
};

// 'ClientUnderTest' - one client of the comparison: a name and how it sends one file as one
// print job to queue "lp" at 127.0.0.1:port, returning when the client is done with the job.
struct ClientUnderTest {
    std::string name;
    std::function<SendOutcome(const std::string& file, int port)> sendJob;
};

// 'Results' - one client's results over the rounds.
struct Results {
    Figures bigMbPerSecond;
    Figures smallJobsPerSecond;
    long bigPeakKb = 0;
    long smallPeakKb = 0;
    bool exact = true;   // every job arrived complete and byte for byte
};

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// 'RunWaiting()' - runs a program with no output, as from a shell (SIGPIPE's default action),
// and waits for it; the exit status and the child's peak resident memory.
int RunWaiting(const std::vector<std::string>& words, long* peakKb)
{
    std::vector<std::string> args = words;
    std::vector<char*> argv;
    for (auto& word : args)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    lpdpeer::InitShellSpawn(&attr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -1;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    if (peakKb)
        *peakKb = usage.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 'RlprSend()' - the reference: rlpr -N, one process per job, as a user runs it.
SendOutcome RlprSend(const std::string& file, int port)
{
    SendOutcome outcome;
    int status = RunWaiting({kRlpr, "-N", "-q", std::string("-P") + kQueue + "@127.0.0.1",
                             "--port=" + std::to_string(port), file},
                            &outcome.peakKb);
    outcome.ok = status == 0;
    return outcome;
}

std::string gDriver = kDriver;   // the driver program (--driver)

// 'EbbstoneDriver' - EBBSTONE's window in a process of its own (bench/ebbstone_driver), on
// ebbstone.ini for 127.0.0.1 at the receiver's port and queue lp, kept running for the run:
// each job is a file put into its file field and LP&R pressed; the answer comes at
// "Printed Ok!" (after the server's acknowledgement of the data) with the job's peak memory.
class EbbstoneDriver {
public:
    explicit EbbstoneDriver(int port) : port_(port)
    {
        dir_ = (fs::temp_directory_path() / "bench-ebbstone-XXXXXX").string();
        if (!mkdtemp(dir_.data()))
            return;
        std::ofstream(dir_ + "/ebbstone.ini") << "[client]\r\nport=" << port << "\r\nserver=127.0.0.1\r\nqueue="
                                              << kQueue << "\r\nuser=bench\r\n";
        int toDriver[2], fromDriver[2];
        if (pipe(toDriver) != 0 || pipe(fromDriver) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toDriver[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromDriver[1], 1);
        posix_spawn_file_actions_addclose(&actions, toDriver[1]);
        posix_spawn_file_actions_addclose(&actions, fromDriver[0]);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "WIN16_DRIVE_C=" + dir_,
                                        "XDG_RUNTIME_DIR=" + dir_, "HOME=" + dir_};
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = gDriver;
        char* argv[] = {program.data(), nullptr};
        bool started = posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(toDriver[0]);
        close(fromDriver[1]);
        to_ = fdopen(toDriver[1], "w");
        from_ = fdopen(fromDriver[0], "r");
        if (!started)
            pid_ = -1;
    }
    ~EbbstoneDriver()
    {
        if (to_)
            fclose(to_);   // the end of its input closes the window
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        if (from_)
            fclose(from_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int port() const { return port_; }

    // 'ResidentKb()' - the window's resident memory now (VmRSS), in kB.
    long ResidentKb() const { return benchfigures::ResidentKb(pid_); }

    // 'Send()' - one file as one job, from the window.
    SendOutcome Send(const std::string& file)
    {
        SendOutcome outcome;
        char answer[64] = {};
        if (pid_ <= 0 || std::fprintf(to_, "%s\n", file.c_str()) < 0 || std::fflush(to_) != 0 ||
            !std::fgets(answer, sizeof answer, from_))
            return outcome;
        long peak = 0;
        char word[8] = {};
        if (std::sscanf(answer, "%7s %ld", word, &peak) == 2) {
            outcome.ok = std::string(word) == "ok";
            outcome.peakKb = peak;
        }
        return outcome;
    }

private:
    int port_;
    std::string dir_;
    pid_t pid_ = -1;
    FILE* to_ = nullptr;
    FILE* from_ = nullptr;
};

// 'EbbstoneSend()' - EBBSTONE, one window for the rounds.
SendOutcome EbbstoneSend(const std::string& file, int port)
{
    static std::unique_ptr<EbbstoneDriver> driver;
    if (!driver || driver->port() != port)
        driver = std::make_unique<EbbstoneDriver>(port);
    return driver->Send(file);
}

// 'Clients()' - the clients of this run, the reference first.
std::vector<ClientUnderTest> Clients()
{
    return {
        {"rlpr -N", RlprSend},
        {"EBBSTONE", EbbstoneSend},
    };
}

// 'WriteBytes()' - a file of 'size' bytes of a pattern with every byte value.
void WriteBytes(const std::string& path, std::size_t size, unsigned seed)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (std::size_t done = 0; done < size;) {
        std::size_t n = std::min(block.size(), size - done);
        for (std::size_t i = 0; i < n; ++i)
            block[i] = static_cast<char>((done + i) * 131 + ((done + i) >> 12) + seed);
        out.write(block.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

// 'SameBytes()' - whether two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return true;
}

// 'DataFileOf()' - the data file the receiver wrote for a connection ("" when none).
std::string DataFileOf(const std::string& folder, std::uint64_t connection)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%06llu-dfA", static_cast<unsigned long long>(connection));
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return entry.path().string();
    return "";
}

// 'EmptyFolder()' - removes what the receiver wrote, so the disk holds one round at a time.
void EmptyFolder(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}


// 'BigJob()' - one client sends the large file once: MB/s, checked byte for byte.
void BigJob(const ClientUnderTest& client, lpdpeer::LpdSink& sink, const std::string& received,
            const std::string& big, Results& results)
{
    std::uint64_t before = sink.Counts().jobs;
    auto start = Clock::now();
    SendOutcome sent = client.sendJob(big, sink.port());
    bool counted = sink.WaitForJobs(before + 1, kJobWait);
    double seconds = Seconds(start);
    results.exact = results.exact && sent.ok && counted && SameBytes(big, DataFileOf(received, sink.Counts().connections));
    results.bigMbPerSecond.values.push_back(static_cast<double>(kBigFile) / (1024.0 * 1024.0) / seconds);
    results.bigPeakKb = std::max(results.bigPeakKb, sent.peakKb);
    EmptyFolder(received);
}

// 'SmallJobs()' - one client sends a batch of small files, one job each: jobs/s.
void SmallJobs(const ClientUnderTest& client, lpdpeer::LpdSink& sink, const std::string& received,
               const std::vector<std::string>& small, Results& results)
{
    std::uint64_t before = sink.Counts().jobs;
    std::uint64_t bytesBefore = sink.Counts().dataBytes;
    auto start = Clock::now();
    for (const std::string& file : small) {
        SendOutcome sent = client.sendJob(file, sink.port());
        results.exact = results.exact && sent.ok;
        results.smallPeakKb = std::max(results.smallPeakKb, sent.peakKb);
    }
    bool counted = sink.WaitForJobs(before + small.size(), kJobWait);
    results.smallJobsPerSecond.values.push_back(static_cast<double>(small.size()) / Seconds(start));
    results.exact = results.exact && counted && sink.Counts().dataBytes - bytesBefore == small.size() * kSmallFile;
    EmptyFolder(received);
}

// 'Memory' - a client's resident memory after the first jobs and after all of them.
struct Memory {
    long firstKb = 0;
    long allKb = 0;
    bool exact = true;
};

// 'MemoryAfterJobs()' - EBBSTONE in a fresh window: its resident memory after the first jobs and
// after all of them (the small files sent in turn).
Memory MemoryAfterJobs(lpdpeer::LpdSink& sink, const std::string& received, const std::vector<std::string>& small,
                       int jobs)
{
    Memory memory;
    EbbstoneDriver driver(sink.port());
    for (int j = 0; j < jobs; ++j) {
        SendOutcome sent = driver.Send(small[static_cast<std::size_t>(j) % small.size()]);
        memory.exact = memory.exact && sent.ok;
        if (j + 1 == kMemoryFirstJobs)
            memory.firstKb = driver.ResidentKb();
        if (j + 1 == jobs)
            memory.allKb = driver.ResidentKb();
        if ((j + 1) % kEmptyEvery == 0)
            EmptyFolder(received);
    }
    EmptyFolder(received);
    return memory;
}

// 'Print()' - one line: median and range.
void Print(const std::string& name, const Figures& f, const char* unit)
{
    std::printf("  %-10s median %8.1f %-6s (range %.1f .. %.1f)\n", name.c_str(), f.Median(), unit, f.Low(), f.High());
}

}  // namespace

// 'main()' - bench_client [--rounds N] [--small-jobs K] [--memory-jobs J] [--folder DIR]
//            [--driver PROGRAM]
int main(int argc, char** argv)
{
    const int rounds = static_cast<int>(Option(argc, argv, "--rounds", kDefaultRounds));
    const int smallJobs = static_cast<int>(Option(argc, argv, "--small-jobs", kDefaultSmallJobs));
    const int memoryJobs = static_cast<int>(Option(argc, argv, "--memory-jobs", kDefaultMemoryJobs));
    gDriver = TextOption(argc, argv, "--driver", kDriver);

    // The files to send and the receiver's folder, in a folder of this run.
    std::string root = TextOption(argc, argv, "--folder", DefaultFolder()) + "/bench-client-XXXXXX";
    if (!mkdtemp(root.data()))
        return 1;
    std::string files = root + "/files", received = root + "/received";
    fs::create_directories(files);
    fs::create_directories(received);
    std::string big = files + "/big.bin";
    WriteBytes(big, kBigFile, 0);
    std::vector<std::string> small;
    for (int i = 0; i < smallJobs; ++i) {
        small.push_back(files + "/small" + std::to_string(i) + ".bin");
        WriteBytes(small.back(), kSmallFile, static_cast<unsigned>(i));
    }

    // The rounds: the large job of each client, then the small jobs of each, in an order that
    // turns with the round.
    lpdpeer::LpdSink sink(received);
    std::vector<ClientUnderTest> clients = Clients();
    std::vector<Results> results(clients.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < clients.size(); ++i) {
            std::size_t c = (i + static_cast<std::size_t>(round)) % clients.size();
            BigJob(clients[c], sink, received, big, results[c]);
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
            std::size_t c = (i + static_cast<std::size_t>(round)) % clients.size();
            SmallJobs(clients[c], sink, received, small, results[c]);
        }
        std::fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }
    Memory memory = MemoryAfterJobs(sink, received, small, std::max(memoryJobs, kMemoryFirstJobs));

    std::printf("bench_client: %d interleaved rounds, files and receiver in %s\n", rounds, root.c_str());
    std::printf("one job of 256 MB (MB = 2^20 bytes):\n");
    for (std::size_t i = 0; i < clients.size(); ++i)
        Print(clients[i].name, results[i].bigMbPerSecond, "MB/s");
    std::printf("%d jobs of 1 KB, one after the other:\n", smallJobs);
    for (std::size_t i = 0; i < clients.size(); ++i)
        Print(clients[i].name, results[i].smallJobsPerSecond, "jobs/s");

    // Closing note: each client against the reference (above 1: faster than the reference).
    for (std::size_t i = 1; i < clients.size(); ++i)
        std::printf("ratio %s / %s: 256 MB %.2f, %d x 1 KB %.2f (medians)\n", clients[i].name.c_str(),
                    clients[0].name.c_str(), results[i].bigMbPerSecond.Median() / results[0].bigMbPerSecond.Median(),
                    smallJobs, results[i].smallJobsPerSecond.Median() / results[0].smallJobsPerSecond.Median());
    // Memory against the file's size: a client that holds one chunk at a time peaks alike for
    // the 256 MB file and for a 1 KB one.
    for (std::size_t i = 0; i < clients.size(); ++i)
        std::printf("memory %s: peak %ld kB for 256 MB, %ld kB for 1 KB (%+ld kB)\n", clients[i].name.c_str(),
                    results[i].bigPeakKb, results[i].smallPeakKb, results[i].bigPeakKb - results[i].smallPeakKb);
    std::printf("EBBSTONE resident memory: %ld kB after %d jobs, %ld kB after %d jobs (%+ld kB)\n", memory.firstKb,
                kMemoryFirstJobs, memory.allKb, memoryJobs, memory.allKb - memory.firstKb);

    std::error_code ec;
    fs::remove_all(root, ec);
    bool exact = memory.exact && std::all_of(results.begin(), results.end(), [](const Results& r) { return r.exact; });
    if (!exact)
        std::printf("NOT every job arrived complete and byte for byte\n");
    return exact ? 0 : 1;
}

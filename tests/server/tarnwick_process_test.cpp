// The running TARNWICK program: it listens on its configured port and logs its start, SIGTERM
// and Ctrl+C end it without the close question, a second start raises the first and ends, and
// without a settings file (and without root) it warns, takes the defaults and stays up with its
// window although port 515 cannot be had; a full spool disk stops no request and no later job;
// under a process limit it takes every job and starts launchers again once the limit is lifted.
#include "tests/platform/win/tiny_disk.h"
#include "tests/support/background_program.h"
#include "tests/support/limited_child.h"
#include "tests/support/recording_program.h"
#include "tests/support/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <regex>
#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// 'ConnectTo()' - a socket connected to the loopback port, whose receives wait so many seconds
// at most; whether the connect succeeded goes into connected.
int ConnectTo(int port, int waitSeconds, bool& connected)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{waitSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    return fd;
}

// 'Ask()' - connects to the port, sends the request and returns the whole answer; "" when
// nothing listens.
std::string Ask(int port, const std::string& request)
{
    bool connected = false;
    int fd = ConnectTo(port, 5, connected);
    std::string answer;
    if (connected) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[512];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

// 'ServerWords()' - the words that start tarnwick, after those of a program that runs it.
std::vector<std::string> ServerWords(std::vector<std::string> prefix)
{
    prefix.push_back(Program("tarnwick"));
    return prefix;
}

// 'Server' - tarnwick running in the background, offscreen, notices on standard error.
class Server : public BackgroundProgram {
public:
    Server(const std::string& cwd, const std::string& driveC, const std::vector<std::string>& prefix = {})
        : BackgroundProgram(ServerWords(prefix), cwd, UnattendedEnvironment(driveC, driveC))
    {
    }
    // 'ResidentKb()' - the program's resident memory.
    long ResidentKb() const
    {
        std::ifstream status("/proc/" + std::to_string(Pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stol(line.substr(6));
        return -1;
    }
};

// 'Snapshot()' - names, sizes and modification times of everything under a folder.
std::string Snapshot(const std::string& folder)
{
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        all += entry.path().string() + " " + std::to_string(info.st_size) + " " +
               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
    }
    return all;
}

struct ProcessSandbox : ::testing::Test {
    TempDir drive;
    TempDir cwd;
    int port = FreePort();
    std::string spool(const std::string& name) const { return drive / ("SPOOL/" + name); }
    void WriteIni(const std::string& more = "")
    {
        WriteFile(cwd / "tarnwick.ini", "[server]\r\nport=" + std::to_string(port) +
                                            "\r\nspooldir=C:\\SPOOL\r\ndebug=1\r\n" + more + "[queue1]\r\nname=lp\r\n");
    }
    // 'WriteRecordingIni()' - settings whose queue lp starts the recording launcher C:\LPD\record.sh,
    // with further lines of the server and of the queue; the window closes without the question.
    void WriteRecordingIni(const std::string& server = "", const std::string& queue = "")
    {
        std::filesystem::create_directories(drive / "LPD");
        WriteFile(cwd / "tarnwick.ini", "[server]\r\nport=" + std::to_string(port) + "\r\nspooldir=C:\\SPOOL\r\n" +
                                            server + "showclosedialog=0\r\n[queue1]\r\nname=lp\r\nlaunch=C:\\LPD\\record.sh\r\n" +
                                            queue);
    }
};

TEST_F(ProcessSandbox, ListensOnTheConfiguredPortAndLogsItsStart)
{
    WriteIni();
    std::filesystem::create_directories(drive / "SPOOL");
    WriteFile(spool("tarnwick.log"), "earlier\r\n");
    WriteFile(spool("debug.log"), "old trace\r\n");
    Server server(cwd.path(), drive.path());
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(spool("tarnwick.log")).size() > 9; }, 10s)) << server.Errors();
    EXPECT_TRUE(std::regex_match(ReadFile(spool("tarnwick.log")),
                                 std::regex(R"(earlier\r\nServer up \d+/\d+/\d+, \d+:\d\d:\d\d (AM|PM)\r\n)")));
    std::string answer;
    ASSERT_TRUE(WaitUntil([&] { return !(answer = Ask(port, "\x03lp\n")).empty(); }, 10s));
    EXPECT_EQ(answer, "Server is up and accepting connections.\r\nNo entries.\r\n");
    EXPECT_TRUE(std::regex_search(ReadFile(spool("tarnwick.log")), std::regex(R"(Conn: 1 from .*, Short LPQ, )")));
    EXPECT_EQ(ReadFile(spool("debug.log")).find("old trace"), std::string::npos);
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.Errors().find("tarnwick:"), std::string::npos) << server.Errors();
}

TEST_F(ProcessSandbox, SigtermAndCtrlCCloseTheWindowWithItsClosingLinesAndNoQuestion)
{
    // The close question is on, but nobody at the window could answer it.
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        WriteIni("showclosedialog=1\r\n");
        Server server(cwd.path(), drive.path());
        ASSERT_TRUE(WaitUntil([&] { return !Ask(port, "\x03lp\n").empty(); }, 10s)) << server.Errors();
        server.Signal(signalNumber);
        ASSERT_TRUE(WaitUntil([&] { return !server.Running(); }, 10s));
        EXPECT_EQ(server.ExitCode(), 0);
        std::string log = ReadFile(spool("tarnwick.log"));
        EXPECT_TRUE(log.ends_with("Closing application.\r\n")) << log;
        EXPECT_TRUE(ReadFile(spool("debug.log")).ends_with("Closing application.\r\n"));
        EXPECT_EQ(server.Errors().find("Are you sure"), std::string::npos) << server.Errors();
    }
}

TEST_F(ProcessSandbox, ASecondStartRaisesTheFirstAndEndsWithoutTouchingAnything)
{
    WriteIni();
    Server first(cwd.path(), drive.path());
    ASSERT_TRUE(WaitUntil([&] { return !Ask(port, "\x03lp\n").empty(); }, 10s)) << first.Errors();
    std::string before = Snapshot(drive / "SPOOL");

    TempDir otherCwd;
    WriteFile(otherCwd / "tarnwick.ini", "[server]\r\nport=1\r\nspooldir=C:\\OTHER\r\n");
    RunOptions options;
    options.cwd = otherCwd.path();
    options.env = {{"WIN16_DRIVE_C", drive.path()}, {"WIN16_NOTICES", "stderr"},
                   {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", drive.path()}};
    options.timeout = 20s;
    ProcessResult second = RunProcess({Program("tarnwick")}, options);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.err.find("tarnwick:"), std::string::npos) << second.err;   // no notice
    EXPECT_EQ(Snapshot(drive / "SPOOL"), before);
    EXPECT_FALSE(std::filesystem::exists(drive / "OTHER"));
    EXPECT_TRUE(first.Running());
}

TEST_F(ProcessSandbox, WithoutSettingsFileAndRootItWarnsUsesTheDefaultsAndCannotBindPort515)
{
    // Run as the user nobody, who may not bind port 515.
    std::filesystem::permissions(drive.path(), std::filesystem::perms::all);
    std::filesystem::permissions(cwd.path(), std::filesystem::perms::all);
    Server server(cwd.path(), drive.path(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    ASSERT_TRUE(WaitUntil([&] { return server.Errors().find("Bind failed") != std::string::npos || !server.Running(); }, 15s))
        << server.Errors();
    std::string errors = server.Errors();
    size_t warning = errors.find("tarnwick: Warning: Ini file not found.");
    size_t bind = errors.find("tarnwick: Bind failed. Server is down.");
    EXPECT_NE(warning, std::string::npos) << errors;
    EXPECT_NE(bind, std::string::npos) << errors;
    EXPECT_LT(warning, bind);
    EXPECT_TRUE(std::filesystem::is_directory(drive / "TMP"));
    EXPECT_TRUE(std::regex_match(ReadFile(drive / "TMP/tarnwick.log"), std::regex(R"(Server up .*\r\n)")));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server.Running());   // the window stays
}

// 'SendJob()' - rlpr sends the file to queue lp; whether it reports success.
bool SendJob(int port, const std::string& file)
{
    RunOptions options;
    options.timeout = 20s;
    ProcessResult sent = RunProcess({"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1", "--port=" + std::to_string(port), file},
                                    options);
    return sent.exitCode == 0;
}

TEST_F(ProcessSandbox, AFullSpoolDiskStopsNoRequestAndTheLogWritesAgainOnceThereIsRoom)
{
    TinyDisk disk("256k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    std::filesystem::create_directory_symlink(disk.path(), drive / "SPOOL");
    WriteRecordingIni("debug=1\r\n");
    RecordingProgram launcher(drive / "LPD/record.sh", drive / "record");
    const std::string kAnswer = "Server is up and accepting connections.\r\nNo entries.\r\n";
    Server server(cwd.path(), drive.path());
    ASSERT_TRUE(WaitUntil([&] { return !Ask(port, "\x03lp\n").empty(); }, 10s)) << server.Errors();

    // The disk is full: queue-state requests are answered all the same, and a job that cannot
    // be spooled is not acknowledged.
    std::string filler = disk.Fill();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Ask(port, "\x03lp\n"), kAnswer) << "request " << i << " on the full disk";
    WriteFile(drive / "job.txt", std::string(100000, 'j'));
    EXPECT_FALSE(SendJob(port, drive / "job.txt"));
    EXPECT_FALSE(launcher.Started());

    // Room again: the next job is acknowledged and printed, and the log has the lines of the
    // requests on the full disk and of the job.
    std::filesystem::remove(filler);
    WriteFile(drive / "job.txt", "after the full disk\n");
    EXPECT_TRUE(SendJob(port, drive / "job.txt"));
    ASSERT_TRUE(launcher.WaitStarted(10s));
    EXPECT_EQ(launcher.Data(), "after the full disk\n");
    std::string log = ReadFile(disk / "tarnwick.log");
    const std::regex request("Short LPQ");
    std::ptrdiff_t requests = std::distance(std::sregex_iterator(log.begin(), log.end(), request), std::sregex_iterator());
    EXPECT_EQ(requests, 1 + 3) << log;   // the start's probe and the three on the full disk
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(to queue lp, bytes \(data file\): 20, )"))) << log;
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.Errors().find("tarnwick:"), std::string::npos) << server.Errors();
}

// 'ConnectAndReset()' - a client that connects and resets the connection at once, without a
// byte (SO_LINGER with a time of 0, then close).
void ConnectAndReset(int port)
{
    bool connected = false;
    int fd = ConnectTo(port, 1, connected);
    if (connected) {
        linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(fd);
}

TEST_F(ProcessSandbox, ClientsThatConnectAndResetAtOnceEndOnlyTheirOwnConnections)
{
    WriteRecordingIni();
    RecordingProgram launcher(drive / "LPD/record.sh", drive / "record");
    Server server(cwd.path(), drive.path());
    ASSERT_TRUE(WaitUntil([&] { return !Ask(port, "\x03lp\n").empty(); }, 10s)) << server.Errors();
    // The resets come in tens, each ten followed by a request that the server answers once it
    // has accepted them, so that they never fill the listen backlog of 16.
    const std::string kAnswer = "Server is up and accepting connections.\r\nNo entries.\r\n";
    auto resets = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ConnectAndReset(port);
            if (i % 10 == 9) {
                ASSERT_EQ(Ask(port, "\x03lp\n"), kAnswer) << "after reset " << i;
            }
        }
    };
    resets(100);   // the lookup helpers and the log buffer are made at first use
    long memory = server.ResidentKb();
    resets(1000);

    // No box, the server serves on, a good job prints, and the memory stays where it was.
    WriteFile(drive / "job.txt", "after the resets\n");
    EXPECT_TRUE(SendJob(port, drive / "job.txt"));
    ASSERT_TRUE(launcher.WaitStarted(10s));
    EXPECT_EQ(launcher.Data(), "after the resets\n");
    EXPECT_EQ(server.Errors().find("tarnwick:"), std::string::npos) << server.Errors().substr(0, 2000);
    EXPECT_LT(server.ResidentKb() - memory, 8 * 1024) << "kilobytes grown";
    EXPECT_TRUE(server.Running());

    // A reset that the accept's lookup meets is logged as the end of that connection.
    std::string log = ReadFile(drive / "SPOOL/tarnwick.log");
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(Conn: \d+, Error 10057 \(.*\) getting peer name\. Connection closed\.\r\n)")))
        << log.substr(0, 2000);
}

// 'LpdJob' - a client connection that sends one job and waits for every acknowledgement.
class LpdJob {
public:
    explicit LpdJob(int port) { fd_ = ConnectTo(port, 20, connected_); }
    ~LpdJob() { ::close(fd_); }

    // 'Put()' - sends every byte; false when the connection refuses them.
    bool Put(const std::string& bytes)
    {
        for (size_t at = 0; connected_ && at < bytes.size();) {
            ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<size_t>(n);
        }
        return connected_;
    }

    // 'Step()' - sends bytes; whether the answer is the one acknowledgement byte.
    bool Step(const std::string& bytes) { return Put(bytes) && LastAnswer(); }

    // 'SendAllButTheLastAnswer()' - the whole job up to its last file's bytes, whose answer is left to
    // the caller; whether every answer before it was an acknowledgement.
    bool SendAllButTheLastAnswer(const std::string& control, const std::string& data)
    {
        std::string nul(1, '\0');
        if (!Step("\x02lp\n") || !Step("\x02" + std::to_string(control.size()) + " cfA001pc1\n") ||
            !Step(control + nul) || !Step("\x03" + std::to_string(data.size()) + " dfA001pc1\n"))
            return false;
        return Put(data + nul);
    }

    // 'LastAnswer()' - whether the next answer is the acknowledgement byte (false when the
    // server ended first).
    bool LastAnswer()
    {
        char answer = 1;
        return ::recv(fd_, &answer, 1, 0) == 1 && answer == '\0';
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST_F(ProcessSandbox, AServerKilledAtTheLastAcknowledgementHasHandedTheJobToItsLauncher)
{
    // A banner page in front of a large job takes the server a while: the last acknowledgement
    // comes only after it, and after the launcher's start, so a server killed the moment the
    // client has it has already handed the job on.
    WriteRecordingIni("", "banner=1\r\n");
    RecordingProgram launcher(drive / "LPD/record.sh", drive / "record");
    Server server(cwd.path(), drive.path());
    ASSERT_TRUE(WaitUntil([&] { return !Ask(port, "\x03lp\n").empty(); }, 10s)) << server.Errors();

    std::string data(32 * 1024 * 1024, 'd');
    LpdJob job(port);
    ASSERT_TRUE(job.SendAllButTheLastAnswer("Hpc1\nPann\nldfA001pc1\n", data));
    ASSERT_TRUE(job.LastAnswer());
    server.Signal(SIGKILL);
    EXPECT_TRUE(launcher.WaitStarted(20s));
    EXPECT_TRUE(launcher.Data().ends_with(data));
}


// A launcher that runs long: it notes its process id and its data file in the file "started"
// of drive C: and then sleeps 30 s as the same process, so that each one holds one process.
constexpr char kLongLauncher[] =
    "#!/bin/sh\n"
    "printf '%s %s\\n' \"$$\" \"$1\" >> \"$WIN16_DRIVE_C/started\"\n"
    "exec /bin/sleep 30\n";

// 'LongLaunchers' - the launchers that "started" names: their data files, and their end (the
// test's end ends those of the server that still run, and any that still sleeps as nobody).
struct LongLaunchers {
    std::string started;
    pid_t server;
    ~LongLaunchers() { End(); }
    // 'Lines()' - the lines of "started": a process id, a blank, a data file (a Windows path).
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(FileExists(started) ? ReadFile(started) : "");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // 'End()' - kills each launcher that still runs.
    void End() const
    {
        for (const std::string& line : Lines()) {
            pid_t pid = static_cast<pid_t>(std::atol(line.c_str()));
            std::string proc = "/proc/" + std::to_string(pid);
            struct stat owner {};
            if (pid <= 0 || ::stat(proc.c_str(), &owner) != 0 || owner.st_uid != NobodyId())
                continue;
            std::ifstream status(proc + "/status");
            bool ours = false;
            std::string name;
            for (std::string field; std::getline(status, field);) {
                if (field.rfind("PPid:", 0) == 0) ours = std::atol(field.c_str() + 5) == server;
                if (field.rfind("Name:\t", 0) == 0) name = field.substr(6);
            }
            if (ours || name == "sleep")
                ::kill(pid, SIGKILL);
        }
    }
    // 'DataFiles()' - the data files the launchers were started on, as Windows paths.
    std::vector<std::string> DataFiles() const
    {
        std::vector<std::string> files;
        for (const std::string& line : Lines())
            if (size_t blank = line.find(' '); blank != std::string::npos) files.push_back(line.substr(blank + 1));
        return files;
    }
};

// 'SetProcessLimit()' - sets the soft process limit of a program of the user nobody (its hard
// limit for kNoProcessLimit), from a child that is nobody too: only the owner may change it,
// and root here may raise no limit. "" when done, else what failed.
constexpr rlim_t kNoProcessLimit = RLIM_INFINITY;
std::string SetProcessLimit(pid_t pid, rlim_t soft)
{
    return RunInChild([pid, soft] {
        rlimit limit{};
        if (!BecomeNobody()) return std::string("could not become nobody");
        if (::prlimit(pid, RLIMIT_NPROC, nullptr, &limit) != 0) return std::string("limit not read");
        limit.rlim_cur = soft == kNoProcessLimit ? limit.rlim_max : soft;
        if (::prlimit(pid, RLIMIT_NPROC, &limit, nullptr) != 0) return std::string("limit not set");
        return std::string();
    });
}

TEST_F(ProcessSandbox, UnderAProcessLimitEveryJobIsTakenAndLaunchersStartAgainOnceItIsLifted)
{
    // The server as nobody, whose processes and threads a process limit counts (all of nobody's
    // on the machine). Once it serves, the limit leaves room for a few dozen launchers of 30 s.
    constexpr int kLauncherRoom = 31;
    constexpr int kJobs = 300;
    constexpr int kJobsPerStretch = 100;
    std::filesystem::permissions(drive.path(), std::filesystem::perms::all);
    std::filesystem::permissions(cwd.path(), std::filesystem::perms::all);
    WriteRecordingIni();
    WriteFile(drive / "LPD/record.sh", kLongLauncher);
    ::chmod((drive / "LPD/record.sh").c_str(), 0755);
    Server server(cwd.path(), drive.path(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    LongLaunchers launchers{drive / "started", server.Pid()};
    const std::string kAnswer = "Server is up and accepting connections.\r\nNo entries.\r\n";
    ASSERT_TRUE(WaitUntil([&] { return Ask(port, "\x03lp\n") == kAnswer; }, 10s)) << server.Errors();
    int limit = CountTasksOfUser(NobodyId()) + kLauncherRoom;
    ASSERT_EQ(SetProcessLimit(server.Pid(), static_cast<rlim_t>(limit)), "");

    // Jobs back to back, far more than launchers fit under the limit: each is acknowledged.
    // After each stretch of jobs the limit grows by one task, so that at some moment exactly one
    // is free: a server that needed a thread beside each launcher it started would meet the
    // limit between the launcher and its thread.
    int acknowledged = 0;
    for (int i = 0; i < kJobs; ++i) {
        if (i > 0 && i % kJobsPerStretch == 0) {
            ASSERT_EQ(SetProcessLimit(server.Pid(), static_cast<rlim_t>(++limit)), "");
        }
        LpdJob job(port);
        if (job.SendAllButTheLastAnswer("Hpc1\nPnobody\nldfA001pc1\n", "job " + std::to_string(i) + "\n") &&
            job.LastAnswer())
            ++acknowledged;
    }
    EXPECT_GE(acknowledged, kJobs * 9 / 10);
    ASSERT_TRUE(server.Running()) << server.Errors().substr(0, 2000);
    EXPECT_EQ(Ask(port, "\x03lp\n"), kAnswer);

    // The limit was reached: the launchers that could not start left their data files, each
    // named in the log; the first ones ran.
    std::string log = ReadFile(spool("tarnwick.log"));
    const std::regex kept(R"(Conn: \d+, error launching program, return code 8: C:\\SPOOL\\(\d{8}\.dat) kept\.\r\n)");
    int keptFiles = 0;
    for (auto match = std::sregex_iterator(log.begin(), log.end(), kept); match != std::sregex_iterator(); ++match) {
        ++keptFiles;
        EXPECT_TRUE(FileExists(spool((*match)[1].str()))) << (*match)[1].str();
    }
    EXPECT_GT(keptFiles, 0) << "the process limit was never reached";
    EXPECT_FALSE(launchers.DataFiles().empty());

    // The limit lifted: the next job's launcher runs.
    ASSERT_EQ(SetProcessLimit(server.Pid(), kNoProcessLimit), "");
    const std::string data = "after the limit\n";
    LpdJob last(port);
    ASSERT_TRUE(last.SendAllButTheLastAnswer("Hpc1\nPnobody\nldfA001pc1\n", data) && last.LastAnswer());
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const std::string& file : launchers.DataFiles())
                if (ReadFile(spool(file.substr(file.rfind('\\') + 1))) == data) return true;
            return false;
        },
        10s))
        << "no launcher ran on the job after the limit";
    EXPECT_TRUE(server.Running());
    EXPECT_EQ(server.Errors().find("terminate"), std::string::npos) << server.Errors().substr(0, 2000);

    // The server reaps every launcher that ends: none is left behind as a zombie.
    launchers.End();
    EXPECT_TRUE(WaitUntil([&] { return CountChildren(server.Pid()) == 0; }, 10s));
}

}  // namespace

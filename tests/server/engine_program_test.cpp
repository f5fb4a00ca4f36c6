// The whole TARNWICK program with its request engine: rlpr sends a job to a banner queue, the
// launcher gets the page and the data, rlpq gets the queue state, and the log has its lines.
#include "tests/support/recording_program.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// 'Listening()' - whether something accepts connections on the port.
bool Listening(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// 'RunningServer' - tarnwick started in a drive sandbox, stopped at the end of the test.
class RunningServer {
public:
    explicit RunningServer(const std::string& driveC)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
        env.push_back("WIN16_DRIVE_C=" + driveC);
        env.push_back("WIN16_NOTICES=stderr");
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = Program("tarnwick");
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
    }
    ~RunningServer()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(20ms);
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace

TEST(TarnwickProgram, RlprJobToABannerQueueReachesTheLauncherAndTheLog)
{
    DriveSandbox drive;
    int port = FreePort();
    ::mkdir(drive.host("WINDOWS").c_str(), 0755);
    ::mkdir(drive.host("LPD").c_str(), 0755);
    WriteFile(drive.host("WINDOWS/tarnwick.ini"),
              "[server]\r\nport=" + std::to_string(port) +
                  "\r\nspooldir=C:\\SPOOL\r\nshowclosedialog=0\r\n"
                  "[queue2]\r\nname=lp\r\nlaunch=C:\\LPD\\record.sh\r\ndriver=Office Laser 4\r\n"
                  "port=LPT1:\r\nbanner=1\r\n");
    RecordingProgram launcher(drive.host("LPD/record.sh"), drive.host("record"));
    std::string job;
    for (int i = 0; i < 5000; ++i)
        job += static_cast<char>(i % 251);
    WriteFile(drive.host("job.bin"), job);

    RunningServer server(drive.root());
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(WaitUntil([&] { return Listening(port); }, 10000ms));

    ProcessResult sent = RunProcess({"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1", "--port=" + std::to_string(port),
                                     "-Uann", drive.host("job.bin")});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(launcher.WaitStarted(10000ms));

    // The launcher's words and the data file: the banner page, then the job's bytes.
    std::string words = launcher.Words();
    EXPECT_EQ(words.substr(0, 9), "C:\\SPOOL\\") << words;
    EXPECT_NE(words.find(".dat\nOffice$Laser$4\nLPT1:\n"), std::string::npos) << words;
    std::string data = launcher.Data();
    EXPECT_EQ(data.substr(0, 82), std::string(80, 'X') + "\r\n");
    EXPECT_NE(data.find("\r\nQueue: lp\r\n\r\nHOST: "), std::string::npos);
    EXPECT_NE(data.find("\r\nUSER: ann\r\n"), std::string::npos);
    ASSERT_GE(data.size(), job.size() + 1);
    EXPECT_EQ(data.substr(data.size() - job.size() - 1), "\f" + job);

    ProcessResult state = RunProcess({"/usr/bin/rlpq", "-N", "-Plp@127.0.0.1", "--port=" + std::to_string(port)});
    EXPECT_NE(state.out.find("Server is up and accepting connections.\r\nNo entries."), std::string::npos)
        << state.out;

    std::string log = ReadFile(drive.host("SPOOL/tarnwick.log"));
    // The start's probe of the port counts as a connection too: the job is the second one.
    EXPECT_NE(log.find("Conn: 2 from localhost to queue lp, bytes (data file): 5000, "), std::string::npos)
        << log;
    EXPECT_NE(log.find("Conn: 3 from localhost, Short LPQ, "), std::string::npos) << log;
}

// A job's whole road: rlpr sends it to TARNWICK, whose queue starts DX_BIN or QX_BIN, and the
// bytes come out of the private CUPS scheduler's queue unchanged.
#include "tests/launchers/launcher_fixture.h"

#include "tests/support/cups_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

extern char** environ;

using namespace testsupport;

namespace {

// 'Accepts()' - whether something listens on the loopback port.
bool Accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// 'Server' - TARNWICK running unattended (offscreen, notices on standard error) until destroyed.
class Server {
public:
    explicit Server(const std::string& cwd)
    {
        std::string program = Program("tarnwick");
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Server()
    {
        kill(pid_, SIGTERM);
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }

private:
    ScopedEnv offscreen_{"QT_QPA_PLATFORM", "offscreen"};
    ScopedEnv notices_{"WIN16_NOTICES", "stderr"};
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(LauncherTest, AJobSentWithRlprToTarnwickLeavesTheCupsQueueByteExact)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("e2e_q"));
    int port = FreePort();
    WriteSettings("tarnwick.ini", "[server]\r\nport=" + std::to_string(port) +
                                      "\r\nshowclosedialog=0\r\nuselogfile=1\r\nspooldir=C:\\TMP\r\n"
                                      "[queue1]\r\nname=raw\r\nlaunch=" + Program("dx_bin") +
                                      "\r\ndriver=e2e_q\r\nport=CUPS:e2e_q\r\n"
                                      "[queue2]\r\nname=spool\r\nlaunch=" + Program("qx_bin") +
                                      "\r\ndriver=e2e_q\r\nport=CUPS:e2e_q\r\n");
    WriteSettings("filters.ini", "[dx_bin]\r\nlogfile=c:\\dx.log\r\n[qx_bin]\r\nlogfile=c:\\qx.log\r\n");
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += static_cast<char>(i % 251);
    bytes += "\f\0\r\n";
    std::string job = Host("job.prn");
    WriteFile(job, bytes);

    Server server(Host(""));
    ASSERT_TRUE(WaitUntil([&] { return Accepts(port); })) << "TARNWICK does not listen";

    // Through DX_BIN: the bytes as they were sent, and the spool file gone.
    auto sent = RunProcess({"/usr/bin/rlpr", "-N", "-Praw@127.0.0.1", "--port=" + std::to_string(port), job});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("e2e_q", 1));
    EXPECT_EQ(cups->Jobs("e2e_q")[0].bytes, bytes);
    EXPECT_TRUE(WaitUntil([&] {
        for (const auto& entry : std::filesystem::directory_iterator(Host("TMP")))
            if (entry.path().extension() == ".dat")
                return false;
        return true;
    }));
    EXPECT_EQ(LogOf("dx.log"), "");

    // Through QX_BIN: the bytes again, and the log line with the spool file's full path.
    sent = RunProcess({"/usr/bin/rlpr", "-N", "-Pspool@127.0.0.1", "--port=" + std::to_string(port), job});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("e2e_q", 2));
    EXPECT_EQ(cups->Jobs("e2e_q")[1].bytes, bytes);
    EXPECT_EQ(cups->Jobs("e2e_q")[1].title.rfind("Printing ", 0), 0u);
    ASSERT_TRUE(WaitUntil([&] { return !LogOf("qx.log").empty(); }));
    EXPECT_TRUE(std::regex_match(LogOf("qx.log"), std::regex(R"(File .*\\[0-9]{8}\.dat printed Ok!\r\n)",
                                                              std::regex::icase)))
        << LogOf("qx.log");
}

// tools/run as a user runs it, on a tree of its own: the real script, linked into a temporary
// top folder with the built programs and a copy of data/, started with SUITE_RUN_NO_SETUP (no
// installation, no build, no print system set-up) and no display, in a network of its own. It
// announces the port and queue of the settings it starts TARNWICK with, names the program that
// holds a taken port, and makes the client's settings for this user once, outside data/.
// Screenshot: <build>/screenshots/tools_run_client_setup.png.
#include "platform/vcl/inifiles.h"
#include "tests/support/background_program.h"
#include "tests/support/private_network.h"
#include "tests/support/test_support.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int kSavedPort = 1000;       // the highest port the setup dialog's box holds
constexpr char kBash[] = "/bin/bash";
constexpr char kRlpr[] = "/usr/bin/rlpr";
constexpr char kRlpq[] = "/usr/bin/rlpq";
constexpr char kSs[] = "/usr/bin/ss";
constexpr char kBindFailed[] = "tarnwick: Bind failed. Server is down.";
const char* const kDataFiles[] = {"tarnwick.ini", "ebbstone.ini", "sample.txt"};

// 'LoginName()' - the name of the user this test runs as.
std::string LoginName()
{
    passwd* entry = getpwuid(geteuid());
    return entry ? entry->pw_name : "";
}

// 'WithPort()' - the bundled tarnwick.ini as Setup saves it with another port.
std::string WithPort(std::string settings, int port)
{
    std::size_t at = settings.find("port=515");
    if (at != std::string::npos)
        settings.replace(at, 8, "port=" + std::to_string(port));
    return settings;
}

// 'AnnouncedCommand()' - the words of the announced command line that starts with 'program'.
std::vector<std::string> AnnouncedCommand(const std::string& output, const std::string& program)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> argv;
        for (std::string word; words >> word;)
            argv.push_back(word);
        if (!argv.empty() && argv.front() == program)
            return argv;
    }
    return {};
}

// 'RunTree' - a top folder for tools/run: tools/run linked to the real script, build/bin and
// build/tools linked to the built ones, data/ a copy of the checkout's.
struct RunTree {
    TempDir top;
    TempDir drive;   // drive C: and home of the programs
    RunTree()
    {
        fs::create_directories(top / "tools");
        fs::create_directories(top / "data");
        fs::create_directories(top / "build/run");
        fs::create_symlink(SourcePath("tools/run"), top / "tools/run");
        fs::create_symlink(SUITE_BIN_DIR, top / "build/bin");
        fs::create_symlink(fs::path(SUITE_BIN_DIR).parent_path() / "tools", top / "build/tools");
        for (const char* name : kDataFiles)
            fs::copy_file(SourcePath(std::string("data/") + name), top / ("data/" + std::string(name)));
    }
    std::string run(const std::string& name) const { return top / ("build/run/" + name); }

    // 'SaveServerPort()' - build/run/tarnwick.ini as Setup saves the bundled one with another port.
    void SaveServerPort(int port) const
    {
        WriteFile(run("tarnwick.ini"), WithPort(ReadFile(SourcePath("data/tarnwick.ini")), port));
    }

    // 'Start()' - bash tools/run, as a user types it, with nothing to set up and no display;
    // jobs go to no print system.
    std::unique_ptr<BackgroundProgram> Start() const
    {
        std::map<std::string, std::string> env = {{"SUITE_RUN_NO_SETUP", "1"},
                                                  {"WIN16_DRIVE_C", drive.path()},
                                                  {"HOME", drive.path()},
                                                  {"XDG_RUNTIME_DIR", drive.path()},
                                                  {"CUPS_SERVER", drive / "no-scheduler.sock"},
                                                  {"DISPLAY", ""},
                                                  {"WAYLAND_DISPLAY", ""}};
        return std::make_unique<BackgroundProgram>(std::vector<std::string>{kBash, top / "tools/run"}, drive.path(), env);
    }
};

// 'Listener' - a TCP socket of this test program that listens on a port of every address.
struct Listener {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    explicit Listener(int port)
    {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        listening = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0;
    }
    ~Listener() { close(fd); }
    bool listening = false;
};

}  // namespace

TEST(ToolsRun, ThePortSavedInSetupIsAnnouncedAndTheAnnouncedCommandsReachTheServer)
{
    REQUIRE_PRIVATE_NETWORK();
    RunTree tree;
    tree.SaveServerPort(kSavedPort);

    std::unique_ptr<BackgroundProgram> run = tree.Start();
    ASSERT_TRUE(WaitUntil([] { return Accepts(kSavedPort); }, 20s)) << run->Errors();
    ASSERT_TRUE(WaitUntil([&] { return run->Errors().find("Ctrl+C here") != std::string::npos; }, 5s)) << run->Errors();
    std::string said = run->Errors();
    EXPECT_NE(said.find("listens on port 1000, queue \"lp\" printing to \"PDF\"."), std::string::npos) << said;
    EXPECT_EQ(said.find("515"), std::string::npos) << "no word of the bundled port: " << said;
    EXPECT_NE(said.find("    rlpr -N -Plp@127.0.0.1 --port=1000 " + tree.top / "data/sample.txt"), std::string::npos) << said;
    EXPECT_NE(said.find("    rlpq -N -Plp@127.0.0.1 --port=1000"), std::string::npos) << said;
    EXPECT_NE(said.find("Spool directory and log: " + tree.drive / "TARNWICK/SPOOL"), std::string::npos) << said;
    EXPECT_EQ(said.find("is taken"), std::string::npos) << said;

    // The announced lines, as a user copies them: the queue state, then a job the server takes.
    if (FileExists(kRlpq) && FileExists(kRlpr)) {
        std::vector<std::string> rlpq = AnnouncedCommand(said, "rlpq");
        ASSERT_FALSE(rlpq.empty()) << said;
        rlpq.front() = kRlpq;
        ProcessResult state = RunProcess(rlpq);
        EXPECT_EQ(state.exitCode, 0) << state.err;
        EXPECT_NE(state.out.find("No entries."), std::string::npos) << state.out << state.err;
        std::vector<std::string> rlpr = AnnouncedCommand(said, "rlpr");
        ASSERT_FALSE(rlpr.empty()) << said;
        rlpr.front() = kRlpr;
        ProcessResult sent = RunProcess(rlpr);
        EXPECT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    }
    EXPECT_EQ(run->Errors().find(kBindFailed), std::string::npos) << run->Errors();
    run->Stop();
}

TEST(ToolsRun, APortTakenByAnotherProgramIsNamedBeforeTheStart)
{
    if (!FileExists(kSs))
        GTEST_SKIP() << kSs << " is missing";
    REQUIRE_PRIVATE_NETWORK();
    RunTree tree;
    tree.SaveServerPort(kSavedPort);
    Listener other(kSavedPort);
    ASSERT_TRUE(other.listening);

    std::unique_ptr<BackgroundProgram> run = tree.Start();
    ASSERT_TRUE(WaitUntil([&] { return run->Errors().find(kBindFailed) != std::string::npos; }, 20s)) << run->Errors();
    std::string said = run->Errors();
    std::string taken = "Port 1000 is taken by tools_run_test (pid " + std::to_string(getpid()) + ").";
    std::size_t named = said.find(taken);
    EXPECT_NE(named, std::string::npos) << said;
    EXPECT_LT(named, said.find("listens on port 1000")) << "said before the start: " << said;
    EXPECT_NE(said.find("Bind failed. Server is down.\" until the port is free"), std::string::npos) << said;
    EXPECT_TRUE(run->Running()) << "TARNWICK runs on, down, as its start-up says";
    run->Stop();
}

TEST(ToolsRun, TheClientsSettingsAreMadeOnceBesideTheServersForThisUserWithoutBannerOrMail)
{
    REQUIRE_PRIVATE_NETWORK();
    RunTree tree;
    tree.SaveServerPort(kSavedPort);
    {
        std::unique_ptr<BackgroundProgram> run = tree.Start();
        ASSERT_TRUE(WaitUntil([] { return Accepts(kSavedPort); }, 20s)) << run->Errors();
        EXPECT_NE(run->Errors().find("(cd " + tree.top / "build/run && ../bin/ebbstone)"), std::string::npos) << run->Errors();
        run->Stop();
    }

    // The copy: this user, this server's port and queue, no banner page, no mail.
    ASSERT_TRUE(FileExists(tree.run("ebbstone.ini")));
    vcl::TIniFile copy(tree.run("ebbstone.ini"));
    EXPECT_EQ(copy.ReadString("client", "user", "?"), LoginName());
    EXPECT_EQ(copy.ReadString("client", "server", "?"), "127.0.0.1");
    EXPECT_EQ(copy.ReadInteger("client", "port", -1), kSavedPort);
    EXPECT_EQ(copy.ReadString("client", "queue", "?"), "lp");
    EXPECT_EQ(copy.ReadString("control", "printbannerpage", "?"), "0");
    EXPECT_EQ(copy.ReadString("control", "mailwhenprinted", "?"), "0");

    // A second start keeps both copies as they are, and data/ is the checkout's throughout.
    copy.WriteString("client", "user", "someone");
    std::string serverSettings = ReadFile(tree.run("tarnwick.ini"));
    {
        std::unique_ptr<BackgroundProgram> run = tree.Start();
        ASSERT_TRUE(WaitUntil([] { return Accepts(kSavedPort); }, 20s)) << run->Errors();
        run->Stop();
    }
    EXPECT_EQ(copy.ReadString("client", "user", "?"), "someone");
    EXPECT_EQ(ReadFile(tree.run("tarnwick.ini")), serverSettings);
    for (const char* name : kDataFiles)
        EXPECT_EQ(ReadFile(tree.top / ("data/" + std::string(name))), ReadFile(SourcePath(std::string("data/") + name)))
            << name;
}

TEST(ToolsRun, SetupSaveInTheClientStartedAsAnnouncedWritesItsCopyAndNotData)
{
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_X_DISPLAY(x);
    RunTree tree;
    {
        std::unique_ptr<BackgroundProgram> run = tree.Start();
        ASSERT_TRUE(WaitUntil([] { return Accepts(515); }, 20s)) << run->Errors();
        run->Stop();
    }
    // A key left out of the copy comes back with the save.
    vcl::TIniFile copy(tree.run("ebbstone.ini"));
    std::string text = ReadFile(tree.run("ebbstone.ini"));
    std::size_t jobname = text.find("jobname=");
    ASSERT_NE(jobname, std::string::npos) << text;
    WriteFile(tree.run("ebbstone.ini"), text.substr(0, jobname) + text.substr(text.find('\n', jobname) + 1));
    ASSERT_EQ(copy.ReadString("control", "jobname", "missing"), "missing");

    // (cd build/run && ../bin/ebbstone), then Setup (Alt+E), Save (Alt+S), Cancel, Exit.
    std::map<std::string, std::string> env = x->Environment();
    env["WIN16_DRIVE_C"] = tree.drive.path();
    env["HOME"] = tree.drive.path();
    env["XDG_RUNTIME_DIR"] = tree.drive.path();
    env["WIN16_NOTICES"] = "stderr";
    BackgroundProgram client({tree.top / "build/run/../bin/ebbstone"}, tree.top / "build/run", env);
    std::string window = x->WaitForWindow("^Ebbstone 1\\.0$");
    ASSERT_FALSE(window.empty()) << client.Errors();
    ASSERT_TRUE(x->Keys(window, {"alt+e"}));
    std::string setup = x->WaitForWindow("^Setup$");
    ASSERT_FALSE(setup.empty()) << client.Errors();
    EXPECT_TRUE(x->Screenshot(ScreenshotPath("tools_run_client_setup.png")));
    ASSERT_TRUE(x->Keys(setup, {"alt+s"}));
    EXPECT_TRUE(WaitUntil([&] { return copy.ReadString("control", "jobname", "missing") != "missing"; }, 10s))
        << "Save writes build/run/ebbstone.ini: " << ReadFile(tree.run("ebbstone.ini")) << client.Errors();
    ASSERT_TRUE(x->Keys(setup, {"alt+c"}));
    EXPECT_TRUE(x->WaitUntilGone("^Setup$"));
    ASSERT_TRUE(x->Keys(window, {"alt+x"}));
    EXPECT_TRUE(client.WaitForEnd()) << client.Errors();
    EXPECT_EQ(copy.ReadString("client", "user", "?"), LoginName());
    EXPECT_EQ(client.Errors().find("ebbstone:"), std::string::npos) << "no notice: " << client.Errors();
    for (const char* name : kDataFiles)
        EXPECT_EQ(ReadFile(tree.top / ("data/" + std::string(name))), ReadFile(SourcePath(std::string("data/") + name)))
            << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(tree.top / "data"), fs::directory_iterator{}), 3) << "no file added to data/";
}

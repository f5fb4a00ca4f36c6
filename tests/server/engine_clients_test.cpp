// Real RFC 1179 clients against the request engine: rlpr and CUPS's lpd backend send jobs that
// arrive byte-exact and start the queue's launcher; rlpq gets the queue-state answers.
#include "server/logs.h"
#include "tests/server/engine_fixture.h"
#include "tests/support/recording_program.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>

using namespace enginetest;
using namespace std::chrono_literals;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RecordingProgram;
using testsupport::RunOptions;
using testsupport::RunProcess;
using testsupport::WriteFile;

namespace {

// 'ClientFixture' - queue "lp" with a launcher script that records its words and the data file
// it was given, and a job file of every byte value.
class ClientFixture : public EngineFixture {
protected:
    std::string launcher = "C:\\LPD\\launcher.sh";
    std::optional<RecordingProgram> launcherRecord;   // made in SetUp, once C:\LPD exists
    std::string jobFile = drive.host("job.bin");
    std::string jobBytes;

    void SetUp() override
    {
        EngineFixture::SetUp();
        launcherRecord.emplace(Host(launcher), drive.host("record"));
        QueueDefinition& lp = Define(1, "lp");
        lp.launch = launcher;
        lp.driver = "Office Laser 4";
        lp.port = "LPT1:";
        lp.options = "raw";
        lp.writecontrolfile = true;
        for (int i = 0; i < 70000; ++i)
            jobBytes += static_cast<char>((i * 31 + i / 256) & 0xFF);
        WriteFile(jobFile, jobBytes);
    }

    // 'Serve()' - runs a client program while the server handles its events.
    ProcessResult Serve(const std::vector<std::string>& argv, const RunOptions& options = {})
    {
        auto client = std::async(std::launch::async, [&] { return RunProcess(argv, options); });
        while (client.wait_for(0ms) != std::future_status::ready)
            server->Pump(20ms);
        server->Pump(20ms);
        return client.get();
    }

    bool Launched() { return launcherRecord->WaitStarted(); }

    // 'CheckJob()' - the launcher's words and data, the spool files and the two log lines.
    void CheckJob()
    {
        ASSERT_TRUE(Launched());
        int slot = 5;   // the first connection after the start takes slot 5
        std::string dataPath = Slots[slot].DataPath;
        EXPECT_EQ(launcherRecord->Words(), dataPath + "\nOffice$Laser$4\nLPT1:\nraw\n");
        EXPECT_EQ(launcherRecord->Data(), jobBytes);
        EXPECT_EQ(ReadFile(Host(dataPath)), jobBytes);
        std::string control = ReadFile(Host(Slots[slot].ControlPath));
        EXPECT_EQ(static_cast<std::int32_t>(control.size()), Slots[slot].ControlSize);
        EXPECT_NE(control.find("\nP"), std::string::npos) << control;
        server->PumpUntil([] { return ActiveConnections == 0; }, 3000ms);   // the client's close
        EXPECT_EQ(ActiveConnections, 0);

        ConnectionLog.Flush();
        std::string log = ReadFile(Host(LogPath));
        std::string prefix = "Conn: 1 from localhost to queue lp, bytes ";
        EXPECT_NE(log.find(prefix + "(control file): " + std::to_string(control.size()) + ", "),
                  std::string::npos) << log;
        EXPECT_NE(log.find(prefix + "(data file): " + std::to_string(jobBytes.size()) + ", "),
                  std::string::npos) << log;
        EXPECT_LT(log.find("(control file)"), log.find("(data file)"));
    }
};

std::string PortText(int port) { return std::to_string(port); }

}  // namespace

TEST_F(ClientFixture, RlprJobArrivesByteExactAndStartsTheLauncher)
{
    ProcessResult result = Serve({"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1",
                                  "--port=" + PortText(server->port()), jobFile});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    CheckJob();
}

TEST_F(ClientFixture, RlprDataFirstJobArrivesByteExact)
{
    ProcessResult result = Serve({"/usr/bin/rlpr", "-N", "--send-data-first", "-Plp@127.0.0.1",
                                  "--port=" + PortText(server->port()), jobFile});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    CheckJob();
}

// rlpr with two files sends two jobs on one connection, a control file and a data file each,
// in either order: both are printed once, one launcher start each, and rlpr reports success.
class RlprTwoFiles : public ClientFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(RlprTwoFiles, EachFileIsPrintedOnceAndRlprSucceeds)
{
    std::string first = drive.host("first.txt");
    std::string second = drive.host("second.txt");
    WriteFile(first, "the first file\n");
    WriteFile(second, jobBytes);
    std::vector<std::string> argv = {"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1", "--port=" + PortText(server->port())};
    if (*GetParam() != '\0')
        argv.push_back(GetParam());
    argv.push_back(first);
    argv.push_back(second);
    ProcessResult result = Serve(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return launcherRecord->Copies().size() >= 2; }, 5000ms));
    std::vector<std::string> expected = {jobBytes, "the first file\n"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(launcherRecord->Copies(), expected);
    server->PumpUntil([] { return ActiveConnections == 0; }, 3000ms);   // the client's close
    EXPECT_EQ(ActiveConnections, 0);

    // The log has each job, in the order sent.
    ConnectionLog.Flush();
    std::string log = ReadFile(Host(LogPath));
    size_t one = log.find("bytes (data file): 15, ");
    size_t two = log.find("bytes (data file): " + std::to_string(jobBytes.size()) + ", ");
    EXPECT_NE(one, std::string::npos) << log;
    EXPECT_NE(two, std::string::npos) << log;
    EXPECT_LT(one, two) << log;
}

INSTANTIATE_TEST_SUITE_P(Orders, RlprTwoFiles, ::testing::Values("", "--send-data-first"),
                         [](const auto& info) { return std::string(info.index == 0 ? "ControlFirst" : "DataFirst"); });

// CUPS's lpd backend, control file first and then with the data file first.
class CupsBackend : public ClientFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(CupsBackend, JobArrivesByteExactAndStartsTheLauncher)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the lpd backend runs as root only";
    RunOptions options;
    options.env["DEVICE_URI"] = "lpd://127.0.0.1:" + PortText(server->port()) +
                                "/lp?reserve=none&contimeout=5" + GetParam();
    ProcessResult result =
        Serve({"/usr/lib/cups/backend/lpd", "1", "user", "title", "1", "", jobFile}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    CheckJob();
}

INSTANTIATE_TEST_SUITE_P(Orders, CupsBackend, ::testing::Values("", "&order=data,control"),
                         [](const auto& info) { return std::string(info.index == 0 ? "ControlFirst" : "DataFirst"); });

TEST_F(ClientFixture, RlpqGetsTheQueueStateAnswers)
{
    ProcessResult shortState = Serve({"/usr/bin/rlpq", "-N", "-Plp@127.0.0.1",
                                      "--port=" + PortText(server->port())});
    EXPECT_EQ(shortState.exitCode, 0) << shortState.err;
    EXPECT_NE(shortState.out.find("Server is up and accepting connections."), std::string::npos)
        << shortState.out;
    EXPECT_NE(shortState.out.find("No entries."), std::string::npos) << shortState.out;

    ProcessResult longState = Serve({"/usr/bin/rlpq", "-N", "-l", "-Plp@127.0.0.1",
                                     "--port=" + PortText(server->port())});
    EXPECT_NE(longState.out.find("Queue: lp\r\nLauncher: C:\\LPD\\launcher.sh\r\nDriver: Office Laser 4"
                                 "\r\nPort: LPT1:\r\n.....STATUS.....\r\nNo entries."),
              std::string::npos)
        << longState.out;
    EXPECT_EQ(ActiveConnections, 0);

    ConnectionLog.Flush();
    std::string log = ReadFile(Host(LogPath));
    EXPECT_NE(log.find("Conn: 1 from localhost, Short LPQ, "), std::string::npos) << log;
    EXPECT_NE(log.find("Conn: 2 from localhost, Long LPQ, "), std::string::npos) << log;
}

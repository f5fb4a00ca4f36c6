// Job reception: the subcommand lines and the two files over real loopback sockets, split into
// reads as a test client decides, the spool files, the queue flags and the launcher start.
#include "server/connections.h"
#include "server/logs.h"
#include "server/reception.h"
#include "tests/server/engine_fixture.h"
#include "tests/server/scripted_socket.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/recording_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

using namespace enginetest;
using namespace std::chrono_literals;
using testsupport::FileExists;
using testsupport::ReadFile;
using testsupport::RecordingProgram;

namespace {

const std::string kAck(1, '\0');
const std::string kControl = "Hpc1\nPann\nJreport\nldfA001pc1\nNreport.txt\n";   // 41 bytes
const std::string kData = "line one\nline two\n";                                // 18 bytes
const std::string kNul(1, '\0');

// 'Count()' - a subcommand line for a file of these bytes.
std::string Line(char code, const std::string& bytes, const char* name)
{
    return std::string(1, code) + std::to_string(bytes.size()) + " " + name + "\n";
}

// 'ReceptionFixture' - a queue "lp" whose launcher records its words, the show state and a
// copy of the data file it was given.
class ReceptionFixture : public EngineFixture {
protected:
    std::string launcher = "C:\\LPD\\launcher.sh";
    std::optional<RecordingProgram> launcherRecord;   // made in SetUp, once C:\LPD exists

    void SetUp() override
    {
        EngineFixture::SetUp();
        launcherRecord.emplace(Host(launcher), drive.host("record"));
        Define(1, "lp").launch = launcher;
        QueueTable[1].driver = "Office Laser 4";
        QueueTable[1].port = "LPT1:";
    }

    // 'Launched()' - waits for the launcher's record.
    bool Launched(std::chrono::milliseconds within = 5000ms) { return launcherRecord->WaitStarted(within); }
    // 'Words()' - the launcher's path as started, then its words, one a line.
    std::string Words() { return launcherRecord->Program() + launcherRecord->Words(); }
    std::string ControlFile() { return ReadFile(Host(Slots[lastSlot].ControlPath)); }
    std::string DataFile() { return ReadFile(Host(Slots[lastSlot].DataPath)); }
    bool ControlFileExists() { return FileExists(Host(Slots[lastSlot].ControlPath)); }
    // 'ClientEnds()' - the client closes the connection, which a job leaves open for the next
    // job, and the server takes the close.
    void ClientEnds(TestClient& client)
    {
        client.Close();
        server->PumpUntil([] { return ActiveConnections == 0; }, 3000ms);
    }
    std::string ExpectedWords(const std::string& options = "")
    {
        return Host(launcher) + "\n" + Slots[lastSlot].DataPath + "\nOffice$Laser$4\nLPT1:\n" +
               (options.empty() ? "" : options + "\n");
    }
};

// One job as a list of reads, each with the server's answer to it.
struct JobCase {
    const char* name;
    std::vector<Step> steps;
};

class JobReads : public ReceptionFixture, public ::testing::WithParamInterface<JobCase> {};

}  // namespace

TEST_P(JobReads, JobArrivesWholeAndLauncherStartsOnce)
{
    auto client = Connect();
    RunSteps(*client, GetParam().steps);
    ASSERT_TRUE(Launched());
    EXPECT_EQ(Words(), ExpectedWords());
    EXPECT_EQ(launcherRecord->Data(), kData);
    EXPECT_EQ(DataFile(), kData);
    EXPECT_FALSE(ControlFileExists());

    // The connection stays for a next job until the client ends it.
    EXPECT_FALSE(client->ClosedByPeer(std::chrono::milliseconds(100)));
    EXPECT_EQ(BusySlot(), lastSlot);
    ClientEnds(*client);
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobReads,
    ::testing::Values(
        JobCase{"ControlFirstTerminatorsWithTheBytes",
                {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA001pc1"), kAck}, {kControl + kNul, kAck},
                 {Line(3, kData, "dfA001pc1"), kAck}, {kData + kNul, kAck}}},
        JobCase{"TerminatorsArriveLate",
                {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA001pc1"), kAck}, {kControl, kAck},
                 {kNul, ""}, {Line(3, kData, "dfA001pc1"), kAck}, {kData, kAck}, {kNul, ""}}},
        JobCase{"LateTerminatorGluedToTheNextLine",
                {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA001pc1"), kAck}, {kControl, kAck},
                 {kNul + Line(3, kData, "dfA001pc1"), kAck}, {kData + kNul, kAck}}},
        JobCase{"DataFileFirst",
                {{"\x02lp\n", kAck}, {Line(3, kData, "dfA001pc1"), kAck}, {kData + kNul, kAck},
                 {Line(2, kControl, "cfA001pc1"), kAck}, {kControl + kNul, kAck}}},
        JobCase{"FilesInPieces",
                {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl.substr(0, 30), ""},
                 {kControl.substr(30), kAck}, {kNul, ""}, {Line(3, kData, "dfA"), kAck},
                 {kData.substr(0, 1), ""}, {kData.substr(1, 16), ""}, {kData.substr(17) + kNul, kAck}}},
        JobCase{"SubcommandLinesInPieces",
                {{"\x02lp\n", kAck}, {"\x02" "4", ""}, {"1 cf", ""}, {"A001pc1\n", kAck},
                 {kControl + kNul, kAck}, {"\x03", ""}, {"18", ""}, {" dfA\n", kAck},
                 {kData + kNul, kAck}}},
        JobCase{"LaterPieceStartingWithThreeStaysAControlLine",
                {{"\x02lp\n", kAck}, {"\x02" "41 cf", ""}, {"\x03" "A\n", kAck}, {kControl + kNul, kAck},
                 {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}}},
        JobCase{"ReadsWithoutSubcommandCodeAreIgnored",
                {{"\x02lp\n", kAck}, {"\x01" "abort\n", ""}, {"\x04x\n", ""}, {"junk\n", ""},
                 {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                 {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}}},
        JobCase{"SecondControlFileReplacesTheFirst",
                {{"\x02lp\n", kAck}, {"\x02" "5 cfA\n", kAck}, {"Hold\n" + kNul, kAck},
                 {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                 {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}}},
        JobCase{"CountWithSignOrDollar",
                {{"\x02lp\n", kAck}, {"\x02+41 cfA\n", kAck}, {kControl + kNul, kAck},
                 {"\x03$12 dfA\n", kAck}, {kData + kNul, kAck}}},
        JobCase{"SubcommandLineLongerThanTheLineBuffer",
                {{"\x02lp\n", kAck}, {"\x02" "41 " + std::string(1500, 'n'), ""},
                 {std::string(1500, 'n'), ""}, {std::string(1500, 'n') + "\n", kAck},
                 {kControl + kNul, kAck}, {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceptionFixture, ControlFileOfExactlyItsCountIsKeptWithWriteControlFile)
{
    QueueTable[1].writecontrolfile = true;
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck},
                       {kControl + kNul + "trailing", kAck}, {Line(3, kData, "dfA"), kAck},
                       {kData + kNul, kAck}});
    ASSERT_TRUE(Launched());
    EXPECT_EQ(ControlFile(), kControl);
    EXPECT_EQ(Slots[lastSlot].ControlReceived, 41);
}

TEST_F(ReceptionFixture, FormFeedAtTheEndIsOneByteMore)
{
    QueueTable[1].ffattheend = true;
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck},
                       {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck}});
    ASSERT_TRUE(Launched());
    EXPECT_EQ(DataFile(), kData + "\f");
    EXPECT_EQ(Slots[lastSlot].DataReceived, 18);
}

TEST_F(ReceptionFixture, FileOfZeroBytesIsCompleteAtTheFirstRead)
{
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                       {"\x03" "0 dfA\n", kAck}, {kNul, kAck}});
    ASSERT_TRUE(Launched());
    EXPECT_EQ(DataFile(), "");
}

TEST_F(ReceptionFixture, BannerPageComesBeforeTheDataAndNeedsTheControlFile)
{
    QueueTable[1].banner = true;
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                       {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}});
    ASSERT_TRUE(Launched());
    std::string data = DataFile();
    EXPECT_EQ(data.substr(0, 82), std::string(80, 'X') + "\r\n");
    EXPECT_NE(data.find("Queue: lp\r\n\r\nHOST: pc1\r\nUSER: ann\r\nCLASS: \r\nJOB: report\r\n"
                        "FILE: report.txt\r\n\f" + kData),
              std::string::npos);
    EXPECT_EQ(data.substr(data.size() - kData.size()), kData);
    EXPECT_FALSE(ControlFileExists());
}

TEST_F(ReceptionFixture, OptionsAreTheFifthWord)
{
    QueueTable[1].options = "draft";
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                       {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}});
    ASSERT_TRUE(Launched());
    EXPECT_EQ(Words(), ExpectedWords("draft"));
}

// A subcommand line whose count is no count (the parser's table below holds every kind): the
// connection ends without an acknowledgement and the job leaves no spool file.
TEST_F(ReceptionFixture, LineWithoutAValidCountEndsTheConnectionWithoutAcknowledgement)
{
    auto client = Connect();
    EXPECT_EQ(Exchange(*client, "\x02lp\n"), kAck);
    client->Send("\x02" "12a4 cfA\n");
    server->Pump(1000ms);
    EXPECT_EQ(client->ReceiveAll(), "");
    EXPECT_TRUE(client->ClosedByPeer());
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
    EXPECT_FALSE(ControlFileExists());
}

TEST_F(ReceptionFixture, CountTextOfSixteenIsStillACount)
{
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {"\x02" "0000000000000042 cfA\n", kAck}});
    EXPECT_EQ(Slots[lastSlot].ControlSize, 42);
}

TEST_F(ReceptionFixture, SpoolFileThatCannotBeCreatedIsNoJob)
{
    SpoolDir = "C:\\MISSING";
    auto client = Connect();
    EXPECT_EQ(Exchange(*client, "\x02lp\n"), kAck);
    client->Send(Line(2, kControl, "cfA"));
    server->Pump(1000ms);
    EXPECT_EQ(client->ReceiveAll(), "");
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_FALSE(Launched(500ms));
}

TEST_F(ReceptionFixture, SpoolFileThatCannotBeWrittenIsNoJob)
{
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck}});
    testsupport::FileSizeLimit full(0);   // a full disk: every write of the data fails
    EXPECT_EQ(Exchange(*client, "\x03" "4000 dfA\n"), kAck);
    client->Send(std::string(2000, 'd'));
    server->Pump(1000ms);
    client->Send(std::string(2000, 'd') + kNul);
    server->Pump(1000ms);
    EXPECT_EQ(client->ReceiveAll(), "");
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_FALSE(ControlFileExists());
    EXPECT_FALSE(Launched(500ms));
}

// A job with two data files, before its control file or after it: each data file has a spool
// file of its own and is printed once, the last acknowledgement following both launcher starts.
TEST_F(ReceptionFixture, EveryDataFileOfAJobIsPrintedOnce)
{
    const std::string control = "Hpc1\nPann\nldfA001pc1\nldfB001pc1\nNreport.txt\n";
    const std::string first = "the first data file\n";
    const std::string second = "the second one\n";
    const std::vector<Step> dataFiles = {{Line(3, first, "dfA001pc1"), kAck}, {first + kNul, kAck},
                                         {Line(3, second, "dfB001pc1"), kAck}, {second + kNul, kAck}};
    const std::vector<Step> controlFile = {{Line(2, control, "cfA001pc1"), kAck}, {control + kNul, kAck}};
    for (bool dataFirst : {true, false}) {
        SCOPED_TRACE(dataFirst ? "data files first" : "control file first");
        launcherRecord->Forget();
        auto client = Connect();
        RunSteps(*client, {{"\x02lp\n", kAck}});
        RunSteps(*client, dataFirst ? dataFiles : controlFile);
        RunSteps(*client, dataFirst ? controlFile : dataFiles);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return launcherRecord->Copies().size() >= 2; }, 5000ms));
        EXPECT_EQ(launcherRecord->Copies(), (std::vector<std::string>{first, second}));   // sorted
        ClientEnds(*client);
    }
}

TEST_F(ReceptionFixture, TheJobWaitsForTheDataFilesItsControlFileNamesHoweverTheControlFileArrives)
{
    // The names are counted from the control file's bytes as they come (a name cut between two
    // reads counts once, a name given twice or by a U line too, a last line without LF counts,
    // a 0x1A where a line begins ends the file). Three data files follow the control file: the
    // job prints as many of them as it names; a further one would start a job of its own,
    // which waits for a control file that never comes.
    struct Case {
        const char* name;
        std::vector<std::string> pieces;   // the control file, read by read
        std::size_t printed;
    };
    const Case cases[] = {
        {"in one read", {"Hpc1\nldfA001pc1\nldfB001pc1\nNx\n"}, 2},
        {"a name cut between reads", {"Hpc1\nldfA001pc1\nld", "fB001pc1\nNx\n"}, 2},
        {"a line end in a read of its own", {"Hpc1\nldfA001pc1", "\n", "ldfB001pc1\nNx\n"}, 2},
        {"a name twice and unlinked", {"ldfA001pc1\nldfA001pc1\nUdfA001pc1\nldfB001pc1\n"}, 2},
        {"an unlink line names one more", {"ldfA001pc1\nldfB001pc1\nUdfC001pc1\n"}, 3},
        {"a last line without LF", {"Hpc1\nldfA001pc1\nl", "dfB001pc1"}, 2},
        {"an end-of-file byte", {"ldfA001pc1\n", "\x1A" "ldfB001pc1\nldfC001pc1\n"}, 1},
    };
    const std::string files[] = {"data one\n", "data two\n", "data three\n"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcherRecord->Forget();
        std::string control;
        for (const std::string& piece : c.pieces) control += piece;
        auto client = Connect();
        RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, control, "cfA001pc1"), kAck}});
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            RunSteps(*client, {{c.pieces[i] + (i + 1 == c.pieces.size() ? kNul : ""), i + 1 == c.pieces.size() ? kAck : ""}});
        for (const std::string& data : files)
            RunSteps(*client, {{Line(3, data, "dfA001pc1"), kAck}, {data + kNul, kAck}});
        ASSERT_TRUE(testsupport::WaitUntil([&] { return launcherRecord->Copies().size() >= c.printed; }, 5000ms));
        server->Pump(100ms);
        std::vector<std::string> expected(files, files + c.printed);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(launcherRecord->Copies(), expected);
        ClientEnds(*client);
    }

    // A second control file of the job replaces the first, names and all.
    launcherRecord->Forget();
    const std::string first = "ldfX001pc1\nldfY001pc1\nldfZ001pc1\n";
    const std::string second = "ldfA001pc1\n";
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, first, "cfA001pc1"), kAck}, {first + kNul, kAck},
                       {Line(2, second, "cfA001pc1"), kAck}, {second + kNul, kAck}});
    for (const std::string& data : files)
        RunSteps(*client, {{Line(3, data, "dfA001pc1"), kAck}, {data + kNul, kAck}});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return launcherRecord->Copies().size() >= 1; }, 5000ms));
    server->Pump(100ms);
    EXPECT_EQ(launcherRecord->Copies(), std::vector<std::string>{files[0]});
    ClientEnds(*client);
}

TEST_F(ReceptionFixture, PeerThatClosesAfterItsLastBytesStillCompletesTheJob)
{
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                       {Line(3, kData, "dfA"), kAck}});
    client->Send(kData + kNul);
    client->Close();
    server->PumpUntil([] { return ActiveConnections == 0; }, 3000ms);
    ASSERT_TRUE(Launched());
    EXPECT_EQ(DataFile(), kData);
    EXPECT_EQ(BusySlot(), -1);
}

TEST_F(ReceptionFixture, MissingLauncherLeavesTheDataFile)
{
    QueueTable[1].launch = "C:\\LPD\\NOSUCH.EXE";
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                       {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}});
    EXPECT_EQ(DataFile(), kData);
    EXPECT_TRUE(Slots[lastSlot].Launched);
    EXPECT_EQ(StatusText(), "Error launching program. Return code = 2");
    // The log, flushed at once, names the data file left for the operator.
    EXPECT_TRUE(ReadFile(Host(LogPath)).ends_with("Conn: " + std::to_string(ConnectionsServed) +
                                                  ", error launching program, return code 2: " +
                                                  Slots[lastSlot].DataPath + " kept.\r\n"))
        << ReadFile(Host(LogPath));
    ClientEnds(*client);
    EXPECT_EQ(ActiveConnections, 0);
}

// The show state the launcher is started with.
TEST_F(ReceptionFixture, LauncherStartsShownOrMinimizedWithTheQueuesFlag)
{
    for (bool minimized : {false, true}) {
        launcherRecord->Forget();
        QueueTable[1].launchminimized = minimized;
        auto client = Connect();
        RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck},
                           {kControl + kNul, kAck}, {Line(3, kData, "dfA"), kAck},
                           {kData + kNul, kAck}});
        ASSERT_TRUE(Launched());
        EXPECT_EQ(launcherRecord->Show(), minimized ? "7" : "5");
        EXPECT_EQ(StatusText(), "Launched program succesfully!");
    }
}

TEST_F(ReceptionFixture, LateTerminatorAfterTheJobGivesOneAckTwoLogLinesOneLaunch)
{
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                       {Line(3, kData, "dfA"), kAck}, {kData, kAck}, {kNul, ""}});
    ASSERT_TRUE(Launched());
    ConnectionLog.Flush();
    std::string log = ReadFile(Host(LogPath));
    std::string control = "Conn: 1 from localhost to queue lp, bytes (control file): 41, ";
    std::string data = "Conn: 1 from localhost to queue lp, bytes (data file): 18, ";
    EXPECT_EQ(log.find(control), 0u) << log;
    EXPECT_NE(log.find("\r\n" + data), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

// Bytes handed on by a close during the job's completion belong to no job: the job is
// printed from its spool file and counted down once.
TEST_F(ReceptionFixture, TimeOutDuringTheCompletionsLookupKeepsTheJob)
{
    // The host lookup outlasts the idle time-out: at the first lookup of the job's completion
    // the sweep closes the connection, and the client's 0x00, still waiting, reaches the read
    // event inside that close, as the socket layer's Close hands it on.
    constexpr int kHandle = 78;
    ScriptedSocket socket(kHandle);
    int slot = lastSlot = socket.Adopt();
    socket.lookup = [&]() -> std::string {
        ConnectionSlot& s = Slots[slot];
        if (!socket.closed && s.ControlComplete && s.DataComplete) {   // the sweep, inside the lookup
            socket.Script(kNul);
            s.LastActivity = 0.0;
            SweepIdleConnections(CurrentDateTime(), [&](int handle) -> LpdSocket* {
                return handle == kHandle ? &socket : nullptr;
            });
        }
        return "pc1";
    };
    for (const std::string& read : {std::string("\x02lp\n"), Line(2, kControl, "cfA"), kControl + kNul,
                                    Line(3, kData, "dfA"), kData})
        socket.Script(read);
    while (socket.HasReads() && !socket.closed) ServerRead(socket);
    EXPECT_EQ(socket.sent, std::string(4, '\0'));   // the last ACK went to a closed socket
    ASSERT_TRUE(Launched());
    EXPECT_EQ(launcherRecord->Data(), kData);
    EXPECT_EQ(DataFile(), kData);
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
    ConnectionLog.Flush();
    EXPECT_EQ(ReadFile(Host(LogPath)).find("Job not received"), std::string::npos);
}

// A client that has gone before the job's last acknowledgement (the send fails) still has its
// job printed; the failed send ends the connection without an error line in the log.
TEST_F(ReceptionFixture, AClientGoneBeforeTheLastAcknowledgementStillHasItsJobPrinted)
{
    ScriptedSocket socket(80);
    lastSlot = socket.Adopt();
    for (const std::string& read : {std::string("\x02lp\n"), Line(2, kControl, "cfA"), kControl + kNul,
                                    Line(3, kData, "dfA")})
        socket.Script(read);
    while (socket.HasReads()) ServerRead(socket);
    socket.failSend = true;
    socket.Script(kData + kNul);
    EXPECT_NO_THROW(ServerRead(socket));
    ASSERT_TRUE(Launched());
    EXPECT_EQ(launcherRecord->Data(), kData);
    EXPECT_TRUE(socket.closed);
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
    ConnectionLog.Flush();
    EXPECT_EQ(ReadFile(Host(LogPath)).find("Connection closed."), std::string::npos);
}

// The line is kept with its first 2000 bytes however long it grows: a line of more bytes than
// a 32-bit count holds is still taken by the count at its start.
TEST_F(ReceptionFixture, SubcommandLineLongerThanAnyCountIsTakenByItsFirst2000Bytes)
{
    ScriptedSocket socket(79);
    lastSlot = socket.Adopt();
    socket.Script("\x02lp\n");
    ServerRead(socket);
    ASSERT_EQ(socket.sent, kAck);

    // One subcommand line in many pieces of 2000 bytes, more bytes in all than a signed
    // 32-bit count holds, then its LF.
    socket.Script("\x02" "41 cfA");
    socket.Script(std::string(2000, 'n'), (1LL << 31) / 2000 + 1);
    while (socket.HasReads()) ServerRead(socket);
    EXPECT_TRUE(Slots[lastSlot].ControlLineContinues);
    EXPECT_EQ(Slots[lastSlot].LineLength, 2000);
    socket.Script("\n");
    ServerRead(socket);
    EXPECT_EQ(socket.sent, kAck + kAck);
    EXPECT_FALSE(socket.closed);
    EXPECT_EQ(Slots[lastSlot].State, kReceivingControlFile);
    EXPECT_EQ(Slots[lastSlot].ControlSize, 41);
    CloseSpoolFiles(lastSlot);
}

TEST_F(ReceptionFixture, LauncherLineOverFiveHundredCharactersStartsNothing)
{
    QueueTable[1].options = std::string(255, 'o');
    QueueTable[1].driver = std::string(240, 'd');
    auto client = Connect();
    RunSteps(*client, {{"\x02lp\n", kAck}, {Line(2, kControl, "cfA"), kAck}, {kControl + kNul, kAck},
                       {Line(3, kData, "dfA"), kAck}, {kData + kNul, kAck}});
    EXPECT_FALSE(Launched(500ms));
    EXPECT_EQ(DataFile(), kData);
    ClientEnds(*client);
    EXPECT_EQ(ActiveConnections, 0);
}

// The count of a collected line, straight from its bytes: every kind of count and of no count.
struct SizeCase {
    std::string line;
    bool valid;
    std::int32_t size;
};

TEST(ParseFileSize, CountTextsTable)
{
    const SizeCase cases[] = {
        {"\x02" "100 cfA\n", true, 100},       {"\x02" "0 cfA\n", true, 0},
        {"\x02+7 x\n", true, 7},               {"\x02-0 x\n", true, 0},
        {"\x02$ff x\n", true, 255},            {"\x02" "2147483647 x\n", true, 2147483647},
        {"\x02" "2147483648 x\n", false, 0},   {"\x02-1 x\n", false, 0},
        {"\x02 x\n", false, 0},                {"\x02" "12a4 x\n", false, 0},
        {"\x02" "100\n", false, 0},            {"\x02$ x\n", false, 0},
        {"\x02" "0000000000000100 x\n", true, 100}, {"\x02" "00000000000000100 x\n", false, 0},
        {"\x02", false, 0},                    {"\x02" "1 2 3\n", true, 1},
        {"\x02-5 cfA\n", false, 0},            {"\x03- dfA\n", false, 0},      // a sign alone
        {"\x02" "42\n", false, 0},
    };
    for (const SizeCase& c : cases) {
        std::int32_t size = -99;
        EXPECT_EQ(ParseFileSize(c.line.data(), static_cast<int>(c.line.size()), size), c.valid) << c.line;
        if (c.valid) {
            EXPECT_EQ(size, c.size) << c.line;
        }
    }
}

// Request engine: the daemon commands and their answers over real loopback sockets, one read
// per element or a line in pieces, and the connection count after each end.
#include "server/logs.h"
#include "tests/server/engine_fixture.h"
#include "tests/server/scripted_socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

using namespace enginetest;
using namespace std::chrono_literals;
using testsupport::WriteFile;

namespace {

// Sends LPD requests to the engine over loopback and checks the answer, the connection count and
// the slot left behind. A TestClient writes a request in one or more pieces, Pump() hands the
// resulting read events to the engine, and ReceiveAll() collects the answer up to the server's
// close. Queues, slots, counters and settings are globals, so each test sets up what it needs
// before it sends. Two tables cover commands in one read and lines split over several; the last
// test calls ServerRead directly on a scripted socket.
const std::string kUp = "Server is up and accepting connections.\r\n";
const std::string kNoQueue = "No such queue. Connection closed.\r\n";
// The count constructor is needed: a "\0" literal would convert to an empty string. LPD's positive
// acknowledgement is this single zero byte.
const std::string kAck(1, '\0');

// One command in one read, and the whole answer up to the server's close ("" = stays open).
struct CommandCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // A std::string, because some requests contain zero bytes; those rows pass their length
    // explicitly.
    std::string read;
    std::string answer;
    bool closes;
};

// WithParamInterface rather than TestWithParam, because EngineFixture already brings the
// ::testing::Test base.
class Commands : public EngineFixture, public ::testing::WithParamInterface<CommandCase> {};

}  // namespace

// The queues sit at numbers 1 and 3, so the "all" answers must pass over the gap at 2. The first
// is stored as "LP" while most requests say "lp", which makes the match independent of letter
// case.
TEST_P(Commands, AnswerAndConnectionEnd)
{
    Define(1, "LP").launch = "C:\\LPD\\DX_COOK.EXE";
    QueueTable[1].driver = "Office Laser 4";
    QueueTable[1].port = "LPT1:";
    QueueTable[1].options = "opt";
    Define(3, "q3").launch = "x";
    auto client = Connect();
    // Checked before the send, so that the later zero proves a release and not a connection that
    // was never counted.
    ASSERT_EQ(ActiveConnections, 1);
    client->Send(GetParam().read);
    server->Pump(1000ms);
    if (GetParam().closes) {
        EXPECT_EQ(client->ReceiveAll(), GetParam().answer);
        EXPECT_EQ(ActiveConnections, 0);
        EXPECT_EQ(BusySlot(), -1);
    } else {
        // The server keeps this connection open, so ReceiveAll() would sit out its whole time
        // limit; a short Receive() is enough.
        EXPECT_EQ(client->Receive(50ms), GetParam().answer);
        EXPECT_EQ(ActiveConnections, 1);
    }
}

// Codes followed by a letter from a to f are written as two literals, since "\x02aLl" would read
// the a as a further hex digit. The operand is taken literally up to LF or a zero byte: "lp\r" and
// "lp 12" are names of no queue, while "lp\0xx" still finds LP. "all" lists queues for commands 3
// and 4 but is an unknown queue for command 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Commands,
    ::testing::Values(
        CommandCase{"ReceiveJobAcknowledged", "\x02lp\n", kAck, false},
        CommandCase{"ReceiveJobNulEndsQueueName", std::string("\x02lp\0xx\n", 7), kAck, false},
        CommandCase{"ReceiveJobCrLfIsNoQueue", "\x02lp\r\n", kNoQueue, true},
        CommandCase{"ReceiveJobForAll", "\x02" "aLl\n", kNoQueue, true},
        CommandCase{"ReceiveJobUnknownQueue", "\x02nope\n", kNoQueue, true},
        CommandCase{"ReceiveJobEmptyName", "\x02\n", kNoQueue, true},
        CommandCase{"PrintWaitingNotImplemented", "\x01lp\n",
                    "Command not implemented: Print any waiting jobs.\r\n", true},
        CommandCase{"RemoveJobsNotImplemented", "\x05lp root 12\n",
                    "Command not implemented: Remove jobs.\r\n", true},
        CommandCase{"ZeroIsAnError", std::string("\0lp\n", 4), "Error in command.\r\n", true},
        CommandCase{"SixIsAnError", "\x06lp\n", "Error in command.\r\n", true},
        CommandCase{"LfIsAnError", "\n", "Error in command.\r\n", true},
        CommandCase{"ShortStateOneQueue", "\x03lp\n", kUp + "No entries.\r\n", true},
        CommandCase{"ShortStateWithJobNumber", "\x03lp 12\n", kUp + kNoQueue, true},
        CommandCase{"ShortStateCrLf", "\x03lp\r\n", kUp + kNoQueue, true},
        CommandCase{"ShortStateEmptyOperand", "\x03\n", kUp + kNoQueue, true},
        CommandCase{"ShortStateAllLowerCase", "\x03" "all\n",
                    kUp + "Defined queues:\r\n----------------\r\nLP\r\nq3\r\n", true},
        CommandCase{"LongStateOneQueue", "\x04Lp\n",
                    kUp + "Queue: LP\r\nLauncher: C:\\LPD\\DX_COOK.EXE\r\nDriver: Office Laser 4\r\n"
                          "Port: LPT1:\r\n.....STATUS.....\r\nNo entries.\r\n",
                    true},
        CommandCase{"LongStateAll", "\x04" "ALL\n",
                    kUp + "Queue = Launcher; Driver ; Port ; Options\r\n" + std::string(44, '-') +
                        "\r\nLP = C:\\LPD\\DX_COOK.EXE ; Office Laser 4 ; LPT1: ; opt\r\n"
                        "q3 = x ;  ;  ; \r\n",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// No Define() here: the header and its rule are still sent, then the connection closes without any
// row.
TEST_F(EngineFixture, LongStateForAllWithoutQueuesHasOnlyItsHeader)
{
    auto client = Connect();
    client->Send("\x04" "all\n");
    server->Pump(1000ms);
    EXPECT_EQ(client->ReceiveAll(),
              kUp + "Queue = Launcher; Driver ; Port ; Options\r\n" + std::string(44, '-') + "\r\n");
}

// The limit applies to the queue's own text, not to the status line or header sent before it. For
// one queue, 21 characters lead in, 200 L's and the 10 of the driver label make 231, so 24 D's
// survive and port and entries are lost.
TEST_F(EngineFixture, LongStateAnswersAreCutAfter255Characters)
{
    Define(1, "lp").launch = std::string(200, 'L');
    QueueTable[1].driver = std::string(100, 'D');
    auto one = Connect();
    one->Send("\x04lp\n");
    server->Pump(1000ms);
    std::string expected = "Queue: lp\r\nLauncher: " + std::string(200, 'L') + "\r\nDriver: " +
                           std::string(100, 'D');
    EXPECT_EQ(one->ReceiveAll(), kUp + expected.substr(0, 255));

    auto all = Connect();
    all->Send("\x04" "all\n");
    server->Pump(1000ms);
    // The row has 5 + 200 + 3 = 208 characters before the driver, so 47 D's fit and the row loses
    // its closing CR LF too.
    std::string row = "lp = " + std::string(200, 'L') + " ; " + std::string(100, 'D');
    EXPECT_EQ(all->ReceiveAll(), kUp + "Queue = Launcher; Driver ; Port ; Options\r\n" +
                                     std::string(44, '-') + "\r\n" + row.substr(0, 255));
}

// A receive-job command split into reads: nothing is answered until the read that ends in LF.
struct PiecesCase {
    const char* name;
    // Each step pairs the bytes of one read with the answer expected after it; "" means silence.
    std::vector<Step> steps;
    const char* queueName;   // QueueName afterwards
};

class CommandPieces : public EngineFixture, public ::testing::WithParamInterface<PiecesCase> {};

// A name that matches is kept in the table's spelling, so "lp" ends up as "LP"; one that matches
// nothing stays as it was received.
TEST_P(CommandPieces, LineIsCollectedUntilLf)
{
    Define(1, "LP");
    auto client = Connect();
    RunSteps(*client, GetParam().steps);
    EXPECT_EQ(Slots[lastSlot].QueueName, GetParam().queueName);
}

// The command code is read from the first piece only. In the third row the 3 that opens the second
// piece therefore joins the queue name, and command 2 finds no queue "\x03lp".
INSTANTIATE_TEST_SUITE_P(
    Table, CommandPieces,
    ::testing::Values(
        PiecesCase{"ThreeReads", {{"\x02l", ""}, {"p", ""}, {"\n", kAck}}, "LP"},
        PiecesCase{"CodeByteAlone", {{"\x02", ""}, {"lp\n", kAck}}, "LP"},
        // A later piece is taken whole, whatever its first byte.
        PiecesCase{"LaterPieceStartingWithCode", {{"\x02", ""}, {"\x03lp\n", kNoQueue}}, "\x03lp"},
        PiecesCase{"LfAloneEndsTheLine", {{"\x02lp", ""}, {"\n", kAck}}, "LP"}),
    [](const auto& info) { return std::string(info.param.name); });

// The three pieces carry 1999 + 2000 + 1 = 4000 name characters. Those beyond 255 are dropped, yet
// the line must still be followed to its LF, or the request would never be answered.
TEST_F(EngineFixture, QueueNameOfManyPiecesKeeps255Characters)
{
    auto client = Connect();
    EXPECT_EQ(Exchange(*client, "\x02" + std::string(1999, 'a')), "");
    EXPECT_EQ(Exchange(*client, std::string(2000, 'b')), "");
    EXPECT_EQ(Exchange(*client, "c\n"), kNoQueue);
    EXPECT_EQ(Slots[lastSlot].QueueName, std::string(255, 'a'));
}

TEST_F(EngineFixture, HostCheckRefusesUnlistedHostsButNotCommandOne)
{
    Define(1, "lp");
    UseHostsLpd = true;
    // The client's name comes from the reverse lookup of the loopback address, which this list
    // does not hold.
    WriteFile(Host(HostsLpdPath), "someoneelse\r\n");
    auto job = Connect();
    job->Send("\x02lp\n");
    server->Pump(1000ms);
    EXPECT_EQ(job->ReceiveAll(), "Connection refused.\r\n");

    auto state = Connect();
    state->Send("\x03lp\n");
    server->Pump(1000ms);
    EXPECT_EQ(state->ReceiveAll(), "Connection refused.\r\n");

    // Command 1 gets its usual answer even for an unlisted host, so the host check must not come
    // before it.
    auto print = Connect();
    print->Send("\x01lp\n");
    server->Pump(1000ms);
    EXPECT_EQ(print->ReceiveAll(), "Command not implemented: Print any waiting jobs.\r\n");
    EXPECT_EQ(ActiveConnections, 0);
}

TEST_F(EngineFixture, HostCheckAdmitsTheClientsRealName)
{
    // The loopback address's name, as the reverse lookup gives it.
    Define(1, "lp");
    UseHostsLpd = true;
    // The matching name stands on the second line, so the search has to go on past a line that
    // differs.
    WriteFile(Host(HostsLpdPath), "nobody\r\nlocalhost\r\n");
    auto client = Connect();
    EXPECT_EQ(Exchange(*client, "\x02lp\n"), kAck);
}

TEST_F(EngineFixture, HostCheckWithoutHostsFileAdmitsNobody)
{
    // The check is on but the list is gone: no host is named, so none is admitted, for a job
    // and for a queue state alike.
    Define(1, "lp");
    UseHostsLpd = true;
    auto job = Connect();
    EXPECT_EQ(Exchange(*job, "\x02lp\n"), "Connection refused.\r\n");
    auto state = Connect();
    state->Send("\x03lp\n");
    server->Pump(1000ms);
    EXPECT_EQ(state->ReceiveAll(), "Connection refused.\r\n");
    // Zero covers both connections, so the refusal ended the job's connection as well.
    EXPECT_EQ(ActiveConnections, 0);
}

TEST_F(EngineFixture, FiveConnectionsEndedByAnswersLeaveTheCountAsItWas)
{
    Define(1, "lp");
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(Connect());
    EXPECT_EQ(ActiveConnections, 5);
    // Five different ways to end: a command not implemented, a queue state, a state for the
    // unknown queue "lp 1", a job for an unknown queue and an invalid code. A path that released
    // twice or not at all would leave the count off zero.
    const char* reads[] = {"\x01\n", "\x03lp\n", "\x04lp 1\n", "\x02nope\n", "\x07\n"};
    for (int i = 0; i < 5; ++i) {
        clients[i]->Send(reads[i]);
        server->Pump(1000ms);
        EXPECT_FALSE(clients[i]->ReceiveAll().empty());
    }
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
}

TEST_F(EngineFixture, PeerCloseDuringACommandLineFreesTheSlotOnce)
{
    auto client = Connect();
    EXPECT_EQ(Exchange(*client, "\x02l"), "");
    // Shows that the slot really is in the middle of a line when the peer goes away.
    EXPECT_TRUE(Slots[lastSlot].CommandContinues);
    client->Close();   // the peer's close: its disconnect frees the slot once
    server->PumpUntil([] { return ActiveConnections == 0; }, 3000ms);
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
}

TEST_F(EngineFixture, DebugLevelTwoDumpsEachReadOnOneTraceLine)
{
    DebugLevel = 2;
    OpenDebugFile();
    Define(1, "lp");
    auto client = Connect();
    EXPECT_EQ(Exchange(*client, "\x02lp\n"), kAck);
    // Trace lines are buffered, so without the flush the file could still lack them.
    DebugFile.Flush();
    std::string trace = testsupport::ReadFile(Host(DebugPath));
    // Control bytes appear as decimal numbers in parentheses: the four bytes 2, l, p, LF become
    // "(2)lp(10)". The search is for one unbroken text, so another trace line in between would
    // fail it.
    EXPECT_NE(trace.find("Received a read event\r\nReceived buffer: (Size = 4)\r\n"
                         "Data file received = 0; Control file received = 0\r\n"
                         "(RECEIVED)\r\n(2)lp(10)(LAST)\r\n"
                         "Command: Receiving a printer job.\r\nSending ACK.\r\n"),
              std::string::npos)
        << trace;
}

TEST_F(EngineFixture, QueueStateIsLoggedAndShownUnlessLoggingIsOff)
{
    Define(1, "lp");
    auto logged = Connect();
    logged->Send("\x03lp\n");
    server->Pump(1000ms);
    logged->ReceiveAll();
    EXPECT_EQ(StatusText(), "LPQ received!");   // no socket notices in this harness
    std::string log = testsupport::ReadFile(Host(LogPath));   // flushed at once
    // Position 0 means that nothing precedes this line in the log.
    EXPECT_EQ(log.find("Conn: 1 from localhost, Short LPQ, " + DateText() + ", "), 0u) << log;

    UseLogFile = false;
    auto quiet = Connect();
    quiet->Send("\x04lp\n");
    server->Pump(1000ms);
    quiet->ReceiveAll();
    // Flushed before the comparison, so that a line wrongly written but still buffered would show
    // up.
    ConnectionLog.Flush();
    EXPECT_EQ(testsupport::ReadFile(Host(LogPath)), log);
}

TEST_F(EngineFixture, QueueStateWhosePeerVanishedClosesTheConnectionItFreed)
{
    UseLogFile = false;   // the first lookup, for the log line, is then not made
    Define(1, "lp");
    // The client reset the connection after its request: the bytes are in, but its address
    // can no longer be read (a real reset cannot be timed that precisely).
    ScriptedSocket socket(77);
    socket.Script("\x03lp\n");
    socket.Adopt();
    // Stands for a peer whose address is gone: asking for its name throws.
    socket.lookup = []() -> std::string { throw std::runtime_error("Error 10057 (Socket is not connected)"); };
    // The read handler has to contain the exception itself and still close the socket and free the
    // slot. A count of exactly 0 also rules out a second release.
    EXPECT_NO_THROW(ServerRead(socket));
    EXPECT_TRUE(socket.closed);
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
}

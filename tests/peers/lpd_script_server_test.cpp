// The scripted LPD test server with real clients: rlpr's job recorded element by element, the
// script's answers and closes as a client receives them, the reading pace that makes a
// client's send block, and the client's source port.
#include "tests/support/loopback_client.h"
#include "tests/support/lpd_script_server.h"
#include "tests/support/private_network.h"
#include "tests/support/test_support.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using testsupport::LpdAnswer;
using testsupport::LpdConnection;
using testsupport::LpdElement;
using testsupport::LpdPace;
using testsupport::LpdPart;
using testsupport::LpdScript;
using testsupport::LoopbackClient;
using testsupport::LpdScriptServer;
using testsupport::PatternBytes;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;

namespace {

// The parts of a job that rlpr sends with its control file first.
const std::vector<LpdPart> kJobParts = {LpdPart::Command, LpdPart::Subcommand, LpdPart::ControlFile,
                                        LpdPart::FileEnd, LpdPart::Subcommand, LpdPart::DataFile,
                                        LpdPart::FileEnd};

// 'PartsOf()' - the kinds of the recorded elements, in order.
std::vector<LpdPart> PartsOf(const LpdConnection& connection)
{
    std::vector<LpdPart> parts;
    for (const LpdElement& element : connection.elements)
        parts.push_back(element.part);
    return parts;
}

// 'Rlpr()' - rlpr -N sends one file to queue lp of the server (one second of patience).
ProcessResult Rlpr(int port, const std::string& file, std::vector<std::string> more = {})
{
    // The short timeout matters for the scripts that withhold an answer: rlpr has to give up by
    // itself there, and the test lasts as long as its patience.
    std::vector<std::string> argv = {"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1", "--port=" + std::to_string(port),
                                     "--timeout=1"};
    argv.insert(argv.end(), more.begin(), more.end());
    argv.push_back(file);
    return RunProcess(argv);
}

}  // namespace

TEST(LpdScriptServer, RecordsRlprsJobElementByElement)
{
    TempDir dir;
    std::string job = PatternBytes(70000);
    testsupport::WriteFile(dir / "job.bin", job);
    LpdScriptServer server;

    ProcessResult sent = Rlpr(server.port(), dir / "job.bin");
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    // The record belongs to the server's side of the connection, so the test waits for its end
    // rather than taking rlpr's exit as proof that it is complete.
    ASSERT_TRUE(server.WaitForEnd(0));

    LpdConnection c = server.Connection(0);
    ASSERT_EQ(PartsOf(c), kJobParts);
    EXPECT_EQ(c.elements[0], LpdElement::Of(LpdPart::Command, "\x02lp\n"));
    const std::string& control = c.elements[2].bytes;
    // The compared prefix is the code byte, the digits of the size and the four characters " cfA".
    // For a control file of 85 bytes that is 1 + 2 + 4 = 7 characters.
    EXPECT_EQ(c.elements[1].bytes.substr(0, 1 + std::to_string(control.size()).size() + 4),
              "\x02" + std::to_string(control.size()) + " cfA");
    EXPECT_NE(control.find("\nN" + dir / "job.bin\n"), std::string::npos) << control;
    // The s suffix keeps the zero byte; as a plain literal "\0" would turn into an empty string.
    EXPECT_EQ(c.elements[3], LpdElement::Of(LpdPart::FileEnd, "\0"s));
    // The literal is split because digits directly after \x03 would be read as part of the hex
    // escape.
    EXPECT_EQ(c.elements[4].bytes.substr(0, 7), "\x03" "70000 ");
    EXPECT_EQ(c.elements[5], LpdElement::Of(LpdPart::DataFile, job));
    EXPECT_EQ(c.elements[6], LpdElement::Of(LpdPart::FileEnd, "\0"s));
    // Seven elements but five answers: a file's content and its closing zero byte share one step,
    // answered after the zero byte.
    EXPECT_EQ(c.answered, std::string(5, '\0'));
    EXPECT_TRUE(c.peerClosed);
    EXPECT_FALSE(c.serverClosed);
    // -N: a port of the system's choice, above the reserved ones.
    EXPECT_GE(c.peerPort, 1024);
}

// What rlpr runs into when the server refuses or gives up at one step.
struct RefusalCase {
    const char* name;
    // The answers in step order: command, control subcommand, control file, data subcommand, data
    // file.
    std::vector<LpdAnswer> steps;
    std::vector<LpdPart> recorded;   // the elements that arrive before the end
    // False where rlpr is the one to leave, after an answer it does not accept or after its
    // timeout.
    bool serverCloses;
};

class RlprAgainstScript : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RlprAgainstScript, JobEndsWhereTheScriptSays)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    std::string job = PatternBytes(50000);
    testsupport::WriteFile(dir / "job.bin", job);
    LpdScriptServer server({c.steps});

    ProcessResult sent = Rlpr(server.port(), dir / "job.bin");
    EXPECT_NE(sent.exitCode, 0) << "rlpr took the refusal for success";
    ASSERT_TRUE(server.WaitForEnd(0));
    LpdConnection record = server.Connection(0);
    EXPECT_EQ(PartsOf(record), c.recorded);
    EXPECT_EQ(record.serverClosed, c.serverCloses);
}

const LpdAnswer kAck = LpdAnswer::Ack();

// A refused file still shows its FileEnd, because the answer comes after the zero byte. A close
// inside the data file leaves the FileEnd out: the connection ends after 1000 of the 50000 bytes.
// With no answer for the data file the job arrives whole, and rlpr fails on its one-second
// timeout.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RlprAgainstScript,
    ::testing::Values(
        RefusalCase{"TextForTheCommand", {LpdAnswer::Text("lp: unknown queue\n")}, {LpdPart::Command}, false},
        RefusalCase{"CloseAtTheControlSubcommand", {kAck, LpdAnswer::Close()},
                    {LpdPart::Command, LpdPart::Subcommand}, true},
        RefusalCase{"AnotherByteForTheControlFile", {kAck, kAck, LpdAnswer::Text("\x01")},
                    {LpdPart::Command, LpdPart::Subcommand, LpdPart::ControlFile, LpdPart::FileEnd}, false},
        RefusalCase{"CloseInTheDataFile", {kAck, kAck, kAck, kAck, LpdAnswer::CloseAfter(1000)},
                    {LpdPart::Command, LpdPart::Subcommand, LpdPart::ControlFile, LpdPart::FileEnd,
                     LpdPart::Subcommand, LpdPart::DataFile},
                    true},
        RefusalCase{"NoAnswerForTheDataFile", {kAck, kAck, kAck, kAck, LpdAnswer::Nothing()}, kJobParts, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LpdScriptServer, CloseInTheMiddleKeepsTheBytesUpToThere)
{
    TempDir dir;
    std::string job = PatternBytes(50000);
    testsupport::WriteFile(dir / "job.bin", job);
    LpdScriptServer server({{kAck, kAck, kAck, kAck, LpdAnswer::CloseAfter(1000)}});

    Rlpr(server.port(), dir / "job.bin");
    ASSERT_TRUE(server.WaitForEnd(0));
    std::vector<LpdElement> data = server.Connection(0).Parts(LpdPart::DataFile);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].bytes, job.substr(0, 1000));
    EXPECT_EQ(data[0].size, 1000u);
    // rlpr announced 50000 bytes, so an element of 1000 counts as incomplete.
    EXPECT_FALSE(data[0].complete);
}

// Each answer as a plain client receives it after its command line.
struct AnswerCase {
    const char* name;
    LpdAnswer answer;
    std::string received;
    bool closed;
};

class ScriptedAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ScriptedAnswer, ReachesTheClientAsScripted)
{
    const AnswerCase& c = GetParam();
    LpdScriptServer server({{c.answer}});
    LoopbackClient client(server.port());
    ASSERT_TRUE(client.Send("\x02lp\n"));
    bool closed = false;
    EXPECT_EQ(client.Receive(&closed), c.received);
    EXPECT_EQ(closed, c.closed);
    // For an answer of Nothing the client receives no byte to tell it that the command was taken
    // in, so the test waits for the recorded element before it reads the connection.
    ASSERT_TRUE(server.WaitFor([](const auto& all) { return !all.empty() && !all[0].elements.empty(); }));
    EXPECT_EQ(server.Connection(0).answered, c.received);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ScriptedAnswer,
    ::testing::Values(AnswerCase{"Ack", LpdAnswer::Ack(), "\0"s, false},
                      AnswerCase{"Nothing", LpdAnswer::Nothing(), "", false},
                      AnswerCase{"Text", LpdAnswer::Text("Queue lp is full\n"), "Queue lp is full\n", false},
                      AnswerCase{"AckThenMore", LpdAnswer::AckThen("\x01more"), "\0\x01more"s, false},
                      AnswerCase{"Close", LpdAnswer::Close(), "", true},
                      AnswerCase{"TextThenClose", LpdAnswer::Text("no entries\n").ThenClose(), "no entries\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LpdScriptServer, CloseAfterCountsTheBytesOfItsStep)
{
    // Step 0 (the command) is answered; step 1 ends after three bytes of its line.
    LpdScriptServer server({{kAck, LpdAnswer::CloseAfter(3)}});
    LoopbackClient client(server.port());
    ASSERT_TRUE(client.Send("\x02lp\n"));
    EXPECT_EQ(client.Ack(), "\0"s);
    ASSERT_TRUE(client.Send("\x03" "123 dfA000host\n"));
    bool closed = false;
    EXPECT_EQ(client.Receive(&closed), "");
    EXPECT_TRUE(closed);
    ASSERT_TRUE(server.WaitForEnd(0));
    LpdConnection c = server.Connection(0);
    ASSERT_EQ(c.elements.size(), 2u);
    // The count starts anew with the step: the four bytes of the command do not use it up, and of
    // the subcommand the code byte, 1 and 2 are kept.
    EXPECT_EQ(c.elements[1].bytes, "\x03" "12");
    EXPECT_FALSE(c.elements[1].complete);
    EXPECT_TRUE(c.serverClosed);
}

TEST(LpdScriptServer, ThenResetResetsTheConnectionAfterTheAnswer)
{
    LpdScriptServer server({{LpdAnswer::Text("no\n").ThenReset()}});
    LoopbackClient client(server.port());
    ASSERT_TRUE(client.Send("\x02lp\n"));
    ASSERT_TRUE(server.WaitForEnd(0));
    EXPECT_TRUE(server.Connection(0).serverReset);
    // The client's stream ends in a reset, not in the orderly end of the stream.
    pollfd wait{client.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&wait, 1, 5000), 1);
    char buffer[16];
    ssize_t n;
    // The reset may overtake the answer and discard it, so the bytes are read away without a
    // check. What counts is how the loop ends: recv gives 0 for an orderly close and -1 for a
    // reset.
    while ((n = ::recv(client.fd(), buffer, sizeof buffer, 0)) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_EQ(errno, ECONNRESET);
}

TEST(LpdScriptServer, CloseAfterNoBytesClosesBeforeTheStep)
{
    LpdScriptServer server({{kAck, LpdAnswer::CloseAfter(0)}});
    LoopbackClient client(server.port());
    ASSERT_TRUE(client.Send("\x02lp\n"));
    bool closed = false;
    // The ack of step 0 and the end of the stream both reach this one Receive, as the close waits
    // for no byte of step 1.
    EXPECT_EQ(client.Receive(&closed), "\0"s);
    EXPECT_TRUE(closed);
    // A step closed before its first byte leaves no element, not even an empty one.
    EXPECT_EQ(server.Connection(0).elements.size(), 1u);
}

TEST(LpdScriptServer, ScriptRunsOutIntoItsOtherwise)
{
    // The list covers step 0 alone; the second member answers the steps after it, here twice with
    // "?".
    LpdScriptServer server({{kAck}, LpdAnswer::Text("?")});
    LoopbackClient client(server.port());
    ASSERT_TRUE(client.Send("\x02lp\n"));
    EXPECT_EQ(client.Ack(), "\0"s);
    ASSERT_TRUE(client.Send("\x01\n"));
    EXPECT_EQ(client.Ack(), "?");
    ASSERT_TRUE(client.Send("\x01\n"));
    EXPECT_EQ(client.Ack(), "?");
}

TEST(LpdScriptServer, NewScriptTakesTheNextConnection)
{
    LpdScriptServer server;
    LoopbackClient first(server.port());
    ASSERT_TRUE(first.Send("\x02lp\n"));
    EXPECT_EQ(first.Ack(), "\0"s);
    // The connection already open keeps the script it started with: its next line is still
    // acknowledged at the end, though the new connection gets "busy".
    server.SetScript({{LpdAnswer::Text("busy\n")}});
    LoopbackClient second(server.port());
    ASSERT_TRUE(second.Send("\x02lp\n"));
    // 5 is the length of "busy\n"; the server leaves the connection open, so there is no end of
    // stream to stop at.
    EXPECT_EQ(second.Receive(nullptr, 10s, 5), "busy\n");
    ASSERT_TRUE(first.Send("\x01\n"));
    EXPECT_EQ(first.Ack(), "\0"s);
}

// The small receive buffer and paced reads: a non-blocking send would block, and the data
// still arrives complete and in order, from a plain socket and from rlpr. A client's send
// buffer on loopback grows to some megabytes, so the data must be larger than that.
TEST(LpdScriptServer, SlowReaderMakesANonBlockingSendBlock)
{
    LpdScriptServer server({}, LpdPace{4096, 8192, 1ms});
    std::string data = PatternBytes(6 * 1024 * 1024);
    LoopbackClient client(server.port());
    ASSERT_TRUE(client.Send("\x02lp\n"));
    EXPECT_EQ(client.Ack(), "\0"s);
    ASSERT_TRUE(client.Send("\x03" + std::to_string(data.size()) + " dfA000host\n"));
    EXPECT_EQ(client.Ack(), "\0"s);
    // A result above 0 means the socket ran out of room at least once; 0 would mean the buffers
    // took all 6291457 bytes, and the test would say nothing about a slow reader.
    EXPECT_GT(client.SendNonBlocking(data + "\0"s), 0) << "the send never would have blocked";
    EXPECT_EQ(client.Ack(), "\0"s);

    // The client is still connected, so there is no end to wait for. The last ack answers the
    // file's zero byte, and by then the four elements have to be recorded.
    LpdConnection c = server.Connection(0);
    ASSERT_EQ(c.elements.size(), 4u);
    EXPECT_EQ(c.elements[2], LpdElement::Of(LpdPart::DataFile, data));
    EXPECT_EQ(c.elements[3], LpdElement::Of(LpdPart::FileEnd, "\0"s));
}

TEST(LpdScriptServer, SlowReaderGetsRlprsDataComplete)
{
    TempDir dir;
    std::string job = PatternBytes(300000);
    testsupport::WriteFile(dir / "job.bin", job);
    LpdScriptServer server({}, LpdPace{4096, 1500, 1ms});
    ProcessResult sent = Rlpr(server.port(), dir / "job.bin");
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(server.WaitForEnd(0));
    std::vector<LpdElement> data = server.Connection(0).Parts(LpdPart::DataFile);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0], LpdElement::Of(LpdPart::DataFile, job));
}

TEST(LpdScriptServer, HeldReadingBlocksTheSenderUntilResumed)
{
    LpdScriptServer server;
    // 32 MiB has to be more than the send and receive buffers hold together; otherwise the held
    // server would seem to take everything.
    std::string data = PatternBytes(32 * 1024 * 1024);
    LoopbackClient client(server.port());
    ASSERT_TRUE(client.Send("\x02lp\n"));
    EXPECT_EQ(client.Ack(), "\0"s);
    ASSERT_TRUE(client.Send("\x03" + std::to_string(data.size()) + " dfA000host\n"));
    EXPECT_EQ(client.Ack(), "\0"s);

    // While held, the socket takes what the buffers hold and then has no room at all.
    server.HoldReading(true);
    // Non-blocking, because a plain send would hang in this thread, the one that has to resume the
    // server later.
    client.SetNonBlocking(true);
    std::size_t taken = 0;
    for (;;) {
        ssize_t n;
        // The size check comes first so that send is not called with no bytes left; a full socket
        // makes it return -1 and ends the loop.
        while (taken < data.size() && (n = send(client.fd(), data.data() + taken, data.size() - taken, MSG_NOSIGNAL)) > 0)
            taken += static_cast<std::size_t>(n);
        ASSERT_LT(taken, data.size()) << "the held server took everything";
        pollfd room{client.fd(), POLLOUT, 0};
        // One refused send is not enough, as the kernel may still be moving bytes on to the
        // receiver. The socket counts as full after 300 ms without room.
        if (poll(&room, 1, 300) == 0)
            break;
    }

    // Resumed, the socket has room again, and everything arrives in order.
    server.HoldReading(false);
    pollfd room{client.fd(), POLLOUT, 0};
    EXPECT_EQ(poll(&room, 1, 5000), 1);
    // Sending goes on at the first byte not yet taken. Waiting for room is fine this time, so just
    // a negative result, a failure, is ruled out.
    EXPECT_GE(client.SendNonBlocking(data.substr(taken) + "\0"s), 0);
    EXPECT_EQ(client.Ack(), "\0"s);
    EXPECT_EQ(server.Connection(0).Parts(LpdPart::DataFile).at(0), LpdElement::Of(LpdPart::DataFile, data));
}

TEST(LpdScriptServer, RecordsTheClientsSourcePort)
{
    LpdScriptServer server;
    int from = testsupport::FreePort();
    {
        // The inner block closes the client at its end; without that WaitForEnd would have no end
        // to see.
        LoopbackClient client(server.port(), from);
        ASSERT_TRUE(client.Send("\x02lp\n"));
        EXPECT_EQ(client.Ack(), "\0"s);
    }
    ASSERT_TRUE(server.WaitForEnd(0));
    EXPECT_EQ(server.Connection(0).peerPort, from);
}

TEST(LpdScriptServer, RlprWithoutNoBindComesFromAReservedPort)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root binds the reserved ports";
    // The eleven reserved ports are the machine's: other programs' connections keep them in
    // TIME_WAIT for a minute. In a network of its own they are free.
    REQUIRE_PRIVATE_NETWORK();
    TempDir dir;
    testsupport::WriteFile(dir / "job.txt", "one line\n");
    LpdScriptServer server;
    // rlpr is run directly because Rlpr() passes -N, which gives the client a port of the system's
    // choice.
    ProcessResult sent = RunProcess({"/usr/bin/rlpr", "-Plp@127.0.0.1", "--port=" + std::to_string(server.port()),
                                     "--timeout=1", dir / "job.txt"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(server.WaitForEnd(0));
    int port = server.Connection(0).peerPort;
    EXPECT_GE(port, 721);
    EXPECT_LE(port, 731);
}

TEST(LpdScriptServer, RlpqGetsTheScriptedQueueState)
{
    LpdScriptServer server({{LpdAnswer::Text("lp is ready\nno entries\n").ThenClose()}});
    // Both rounds pass -N; the words in the list just choose the listing, short for "-N" and long
    // for "-l".
    for (const char* option : {"-N", "-l"}) {
        std::vector<std::string> argv = {"/usr/bin/rlpq", "-N", "-Plp@127.0.0.1",
                                         "--port=" + std::to_string(server.port()), "--timeout=1"};
        if (std::string(option) == "-l")
            argv.push_back("-l");
        ProcessResult listed = RunProcess(argv);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find("lp is ready\nno entries\n"), std::string::npos) << listed.out;
    }
    ASSERT_TRUE(server.WaitForEnd(1));
    // The code byte tells the two apart: 3 asks for the short queue state, 4 for the long one.
    EXPECT_EQ(server.Connection(0).elements, (std::vector<LpdElement>{LpdElement::Of(LpdPart::Command, "\x03lp\n")}));
    EXPECT_EQ(server.Connection(1).elements, (std::vector<LpdElement>{LpdElement::Of(LpdPart::Command, "\x04lp\n")}));
    EXPECT_TRUE(server.Connection(1).serverClosed);
}

TEST(LpdScriptServer, KeepsTheFirstBytesAndCountsTheRest)
{
    TempDir dir;
    std::string job = PatternBytes(5000);
    testsupport::WriteFile(dir / "job.bin", job);
    // The last argument caps the bytes kept of an element at 100. The count and the complete flag
    // go by what arrived, so a capped record is not taken for a cut-off one.
    LpdScriptServer server({}, {}, 100);
    EXPECT_EQ(Rlpr(server.port(), dir / "job.bin").exitCode, 0);
    ASSERT_TRUE(server.WaitForEnd(0));
    LpdElement data = server.Connection(0).Parts(LpdPart::DataFile).at(0);
    EXPECT_EQ(data.bytes, job.substr(0, 100));
    EXPECT_EQ(data.size, 5000u);
    EXPECT_TRUE(data.complete);
}

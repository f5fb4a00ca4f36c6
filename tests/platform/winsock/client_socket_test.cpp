// The client socket over real loopback connections: open with the set-up hook and a reserved
// port, the connect event and its error, write events after the connect and after blocked sends,
// texts, the host lookup and its time-out, DoDisconnect, and Close with the waiting bytes.
#include "platform/winsock/socket_impl.h"
#include "platform/winsock/sockets.h"
#include "tests/platform/winsock/winsock_test_support.h"
#include "tests/support/limited_child.h"
#include "tests/support/private_network.h"
#include "tests/support/test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace winsock;
using namespace sockettest;
using namespace std::chrono_literals;

// Drives a TClientSocket over loopback against a listener in the same process and compares the
// events logged by the Recorder with the expected ones. The fixture makes the listener, points a
// new client at it and binds the recorder; OpenAndAccept() then gives a test both ends of one
// connection. The connect, its first write event and the server's close reach the handlers while
// the event loop runs, so the tests alternate between running the loop and acting as the peer. The
// tests for the reserved ports first move into a network of their own, before the listener exists.
constexpr int kFirstReservedPort = 721;
constexpr int kLastReservedPort = 731;

class ClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error list is reached through the class and not through the fixture, so entries left
        // by an earlier test would still be in it.
        TestApplication::Errors().clear();
        client = std::make_unique<TClientSocket>();
        recorder.Bind(*client);
        client->SetHost("127.0.0.1");
        client->SetPort(listener.LocalPort());
        client->SetTimeOut(30);
    }

    // 'OpenAndAccept()' - opens, waits for the connect event, and takes the server's end.
    PeerSocket OpenAndAccept()
    {
        // The wait below wants exactly one "connect 0" in the log. A test that calls this twice
        // must clear recorder.events in between, or the second connect makes the count 2 and the
        // wait fails. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        client->Open();
        EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("connect 0") == 1; }));
        return listener.Accept();
    }

    // Made while the fixture is constructed, so its port is known in SetUp(), and a base class
    // that changes the network must be constructed before this member.
    PeerSocket listener = PeerSocket::Listen();
    std::unique_ptr<TClientSocket> client;
    Recorder recorder;
};

// 'NetworkForReservedPorts' - as root, a network of the test program's own, entered before the
// fixture's listener is made: the eleven reserved ports are the machine's, and other programs'
// connections keep them in TIME_WAIT for a minute (or hold them), so that on the machine's
// network the set-up hook may find none free and a test that takes all eleven takes them from
// everyone else. Without root the binds fail anyway, on any network.
class NetworkForReservedPorts {
protected:
    // Without root the first operand is already true, so no private network is tried and the tests
    // still run. As root, entered_ is the result of the attempt.
    NetworkForReservedPorts() : entered_(geteuid() != 0 || testsupport::EnterPrivateNetwork(&whyNot_)) {}

    // Must stay declared before entered_: members are initialised in declaration order, and the
    // initialiser of entered_ passes the address of this string.
    std::string whyNot_;
    bool entered_;
};

// 'ReservedPortTest' - the client socket test, on a network of its own as root.
class ReservedPortTest : protected NetworkForReservedPorts, public ClientSocketTest {
protected:
    void SetUp() override
    {
        // The constructor can only note that the network was not entered; the skip happens here.
        // GTEST_SKIP returns, so the fixture's SetUp() does not run and client stays null, which
        // is harmless because gtest does not run the body of a skipped test.
        if (!entered_)
            GTEST_SKIP() << whyNot_;
        ClientSocketTest::SetUp();
    }
};

TEST_F(ClientSocketTest, OpenConnectsAndTheFirstWriteEventFollows)
{
    client->Open();
    EXPECT_FALSE(client->Connected());   // the connect is under way
    ASSERT_NE(client->Socket(), nullptr);
    // The kernel completes a loopback connect without the client's event loop, so the server's end
    // can be taken before the client has seen its connect event.
    PeerSocket peer = listener.Accept();
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("write") == 1; }));
    EXPECT_TRUE(client->Connected());
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"info 1", "info 2", "info 3", "connect 0", "write"}));
    // An idle connected socket stays writable, so a notifier left switched on would log further
    // write events during this time.
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("write"), 1);

    // Already connected: Open raises at once.
    try {
        client->Open();
        ADD_FAILURE() << "no error";
    } catch (const ESockError& error) {
        EXPECT_EQ(error.ErrorCode, WSAEISCONN);
    }
}

TEST_F(ClientSocketTest, AHostNameIsLookedUp)
{
    client->SetHost("localhost");
    PeerSocket peer = OpenAndAccept();
    EXPECT_GE(peer.fd(), 0);
}

TEST_F(ClientSocketTest, ARefusedConnectComesAsTheConnectEventWith10061)
{
    // The port is meant to have no listener, so the kernel refuses the connect and the result
    // arrives through the loop, not as an exception from Open().
    client->SetPort(FreePort());
    client->Open();
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("connect 10061") == 1; }));
    // A socket whose connect failed also polls as writable; the extra loop time shows that this is
    // not passed on as a write event.
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("write"), 0);
    EXPECT_FALSE(client->Connected());
    // The refused socket stays the current one, so its error can still be read until it is closed.
    EXPECT_EQ(client->Socket()->LastError(), WSAECONNREFUSED);
    client->Socket()->Close();
    EXPECT_EQ(client->Socket()->SocketHandle(), -1);
}

TEST_F(ClientSocketTest, AnUnknownHostRaisesAtOpen)
{
    client->SetHost("no-such-host.invalid");
    try {
        client->Open();
        ADD_FAILURE() << "no error";
    } catch (const ESockError& error) {
        // The bound is 11001 and not an exact match, since a machine without a reachable name
        // server may answer "try again" (11002) instead of "not found".
        EXPECT_GE(error.ErrorCode, WSAHOST_NOT_FOUND);
        EXPECT_NE(std::string(error.what()).find("looking up host"), std::string::npos);
    }
    EXPECT_FALSE(client->Connected());
}

TEST_F(ClientSocketTest, ALookupThatOutlastsTimeOutFiresTheTimeOutEvent)
{
    client->SetHost("localhost");
    client->SetTimeOut(1);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    // The lookup is held for 3000 ms, well past the time-out set above. The delay applies beyond
    // this client, so it is set back to 0 after the catch, or later lookups would be slow too.
    detail::SetLookupDelay(3000);
    try {
        client->Open();
        ADD_FAILURE() << "no error";
    } catch (const ESockError& error) {
        EXPECT_EQ(error.ErrorCode, WSAETIMEDOUT);
        EXPECT_STREQ(error.what(), "Error 10060 (Connection timed out) looking up host");
    }
    detail::SetLookupDelay(0);
    EXPECT_EQ(recorder.Count("timeout"), 1);
    EXPECT_EQ(recorder.Count("info 8"), 1);
    // The 20 ms timer can tick about 50 times in one second; more than 20 leaves slack for a busy
    // machine, yet cannot be reached if Open() blocks the event loop.
    EXPECT_GT(ticks, 20);   // timers ran during the lookup
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(client->Socket()->SocketHandle(), -1);
}

TEST_F(ClientSocketTest, AHostLookupThatCannotHaveAWorkerFailsAtOnceAsATimedOutOne)
{
    // As nobody with a process limit of 0 no lookup worker can be made: the time-out event and
    // the time-out error come at once, as after a lookup that outlasted TimeOut.
    client->SetHost("localhost");
    client->SetTimeOut(5);
    // Becoming nobody and lowering the limit would spoil the later tests, so it happens in a
    // child. The recorder is read there too, and the findings come back as one string.
    std::string report = testsupport::RunInChild([&] {
        if (!testsupport::BecomeNobody() || !testsupport::SetSoftLimit(RLIMIT_NPROC, 0))
            return std::string("no process limit");
        auto start = std::chrono::steady_clock::now();
        std::string out;
        try {
            client->Open();
            out = "no error";
        } catch (const ESockError& error) {
            out = error.what();
        }
        // Under one second is clearly apart from the time-out of 5, so an Open() that waited for a
        // worker that never came would report "after a wait".
        out += std::chrono::steady_clock::now() - start < 1s ? ", at once" : ", after a wait";
        out += ", timeout events " + std::to_string(recorder.Count("timeout")) + ", info 8 " +
               std::to_string(recorder.Count("info 8"));
        out += client->Connected() ? ", connected" : "";
        return out;
    });
    EXPECT_EQ(report, "Error 10060 (Connection timed out) looking up host, at once, timeout events 1, info 8 1");
}

TEST_F(ClientSocketTest, CloseOrFreeingTheComponentDuringTheLookupEndsOpen)
{
    struct Case {
        const char* name;
        bool freeComponent;
    };
    // The case that frees the component must come last: it leaves client null, and each round
    // starts by calling SetHost() on it.
    for (const Case c : {Case{"close", false}, Case{"free", true}}) {
        client->SetHost("localhost");
        detail::SetLookupDelay(2000);
        // The shot fires from the loop that Open() runs while it waits, so in the second case the
        // component is destroyed while its own Open() is still on the stack. Open() must then
        // leave with WSAEINTR without touching its members.
        QTimer::singleShot(50, [&] {
            if (c.freeComponent)
                client.reset();
            else
                client->Close();
        });
        const auto start = std::chrono::steady_clock::now();
        try {
            client->Open();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ESockError& error) {
            EXPECT_EQ(error.ErrorCode, WSAEINTR) << c.name;
        }
        detail::SetLookupDelay(0);
        // 1500 ms is less than the lookup delay of 2000 ms, so passing means that the close ended
        // Open(), not the end of the lookup.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.name;
    }
    EXPECT_EQ(client, nullptr);
}

TEST_F(ClientSocketTest, CloseBeforeAnySocketRaisesAndThenClosesTheCurrentOne)
{
    EXPECT_THROW(client->Close(), ESockError);
    PeerSocket peer = OpenAndAccept();
    client->Close();
    EXPECT_FALSE(client->Connected());
    EXPECT_TRUE(peer.AtEnd());
    // Closing from this side is reported as "info 7"; the disconnect event is not fired for it.
    EXPECT_EQ(recorder.Count("disconnect"), 0);
    EXPECT_EQ(recorder.events.back(), "info 7");
}

TEST_F(ReservedPortTest, TheSetupHookBindsAReservedPortBeforeTheConnect)
{
    int boundPort = 0;
    // Starts as true so that a hook that is never called fails the check below.
    bool connectedInHook = true;
    std::vector<int> errors;
    client->OnSetup = [&](TSocket* socket) {
        connectedInHook = socket->Connected();
        for (int port = kFirstReservedPort; port <= kLastReservedPort; ++port) {
            // Stops at the first port that can be bound. If none can, boundPort stays 0 and the
            // hook returns normally, so the connect goes on from a port the system picks.
            if (socket->Bind("0.0.0.0", port)) {
                boundPort = port;
                return;
            }
            errors.push_back(socket->LastError());
        }
    };
    PeerSocket peer = OpenAndAccept();
    EXPECT_FALSE(connectedInHook);
    if (geteuid() != 0) {
        // Without the right to reserved ports every bind fails with 10013; the system chooses.
        EXPECT_EQ(boundPort, 0);
        EXPECT_EQ(errors.front(), WSAEACCES);
        EXPECT_GT(peer.PeerPort(), kLastReservedPort);
    } else {
        EXPECT_NE(boundPort, 0) << "no reserved port free on a network of the test's own";
        EXPECT_EQ(peer.PeerPort(), boundPort);
    }
}

TEST_F(ReservedPortTest, WithAllElevenReservedPortsTakenTheSystemChoosesThePort)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "taking ports 721 to 731 needs root";
    std::vector<PeerSocket> holders;
    for (int port = kFirstReservedPort; port <= kLastReservedPort; ++port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        holders.emplace_back(fd);
    }
    int failures = 0;
    client->OnSetup = [&](TSocket* socket) {
        for (int port = kFirstReservedPort; port <= kLastReservedPort; ++port) {
            if (socket->Bind("0.0.0.0", port))
                return;
            ++failures;
            EXPECT_EQ(socket->LastError(), WSAEADDRINUSE);
        }
    };
    PeerSocket peer = OpenAndAccept();
    EXPECT_EQ(failures, 11);
    EXPECT_GT(peer.PeerPort(), kLastReservedPort);
}

TEST_F(ClientSocketTest, WriteEventsComeAgainOnlyAfterASendThatWouldBlock)
{
    PeerSocket peer = OpenAndAccept();
    ASSERT_TRUE(RunLoopUntil([&] { return recorder.Count("write") == 1; }));
    TSocket* socket = client->Socket();

    // Seven bytes: the 0x02 byte, five letters and the newline. The escape ends before the q
    // because q is not a hex digit.
    EXPECT_EQ(socket->SendText("\x02queue\n"), 7);
    EXPECT_EQ(socket->BytesSent(), 7);
    EXPECT_EQ(peer.ReadAll(7), "\x02queue\n");
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("write"), 1);

    // The peer reads slowly; the client goes on sending on each write event until done.
    constexpr long kTotal = 8 * 1024 * 1024;
    const std::string chunk(2000, 'd');
    long sent = 0;
    int blocked = 0;
    auto sendChunks = [&](TSocket* s) {
        while (sent < kTotal) {
            const int taken = s->Send(chunk.data(), static_cast<int>(std::min<long>(2000, kTotal - sent)));
            sent += taken;
            // A blocked send takes nothing, so sent stays exact and the next write event resumes
            // at the same place. The loop also relies on a successful send clearing LastError(),
            // or it would stop after an old error.
            if (s->LastError() == WSAEWOULDBLOCK) {
                EXPECT_EQ(taken, 0);
                ++blocked;
                return;
            }
        }
    };
    recorder.onWrite = sendChunks;
    // The write event of the connect is already used up, so the first round has to be started by
    // hand. Nobody reads yet, so it fills the buffers and blocks once.
    sendChunks(socket);
    EXPECT_EQ(blocked, 1);
    long got = 0;
    while (got < kTotal) {
        // Both ends live in this thread: the loop must run for the client to get its write event,
        // and the read must follow to make room for the next sends.
        RunLoopFor(1ms);
        got += static_cast<long>(peer.Read(65536, 1000).size());
    }
    EXPECT_EQ(got, kTotal);
    EXPECT_EQ(sent, kTotal);
    EXPECT_GT(blocked, 1);
    // The write event after the connect, then one after each blocked send.
    EXPECT_EQ(recorder.Count("write"), 1 + blocked);
}

TEST_F(ClientSocketTest, ReceiveTextTakesAtMost255Bytes)
{
    PeerSocket peer = OpenAndAccept();
    TSocket* socket = client->Socket();
    peer.Write(std::string(300, 'r'));
    // Waits for all 300 bytes, since a text taken earlier could be shorter than 255. The reads
    // then give 255, 45 and an empty text.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return socket->BytesAvailable() == 300; }));
    EXPECT_EQ(socket->ReceiveText(), std::string(255, 'r'));
    EXPECT_EQ(socket->BytesAvailable(), 45);
    EXPECT_EQ(socket->ReceiveText(), std::string(45, 'r'));
    EXPECT_EQ(socket->ReceiveText(), "");
}

TEST_F(ClientSocketTest, DoDisconnectRunsTheDisconnectHandlerAtOnce)
{
    PeerSocket peer = OpenAndAccept();
    bool inHandler = false;
    recorder.onDisconnect = [&](TSocket* socket) {
        inHandler = true;
        EXPECT_EQ(socket, client->Socket());
        client->Close();
    };
    // The loop is not run between this call and the checks, so the handler must run inside the
    // call. It closes the client, so DoDisconnect() has to cope with its socket being closed
    // meanwhile.
    client->DoDisconnect(client->Socket());
    EXPECT_TRUE(inHandler);
    EXPECT_FALSE(client->Connected());
}

TEST_F(ClientSocketTest, CloseHandsTheLastBytesOfAReplyToTheReadHandler)
{
    PeerSocket peer = OpenAndAccept();
    std::string shown;
    recorder.onRead = [&](TSocket* socket) { shown += socket->ReceiveText(); };
    recorder.onDisconnect = [&](TSocket*) { client->Close(); };
    peer.Write("No such queue. Connection closed.\r\n");
    // All 35 bytes, line end included, must have arrived before the close, because Close() can
    // only hand over what is already waiting.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->Socket()->BytesAvailable() == 35; }));
    client->Close();
    EXPECT_EQ(shown, "No such queue. Connection closed.\r\n");
    EXPECT_EQ(recorder.Count("disconnect"), 0);
}

TEST_F(ClientSocketTest, TheServerClosingGivesOneDisconnectEventAfterTheReply)
{
    PeerSocket peer = OpenAndAccept();
    std::string shown;
    recorder.onRead = [&](TSocket* socket) { shown += socket->ReceiveText(); };
    recorder.onDisconnect = [&](TSocket*) { client->Close(); };
    peer.Write(std::string(600, 'q'));
    peer.Close();
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("disconnect") == 1; }));
    EXPECT_EQ(shown, std::string(600, 'q'));
    // Each read event takes at most 255 bytes, so 600 bytes need three: 255, 255 and 90. The event
    // must therefore come again while bytes remain, and the disconnect must wait for the last of
    // them.
    EXPECT_EQ(recorder.Count("read"), 3);
    EXPECT_FALSE(client->Connected());
}

TEST_F(ClientSocketTest, ANewOpenAfterAnEndedConnectionMakesANewCurrentSocket)
{
    PeerSocket first = OpenAndAccept();
    client->Close();
    // OpenAndAccept() waits for a count of exactly one connect, so the first connection's events
    // have to go.
    recorder.events.clear();
    PeerSocket second = OpenAndAccept();
    EXPECT_TRUE(client->Connected());
    EXPECT_TRUE(first.AtEnd());
}

}  // namespace

// The server socket over real loopback connections: listening, the accepted list and its limit,
// the WinSock rules of read and write events, Close with and without the waiting bytes, lookups
// that hold notifications back, errors, and no descriptor left behind.
#include "platform/winsock/socket_impl.h"
#include "platform/winsock/sockets.h"
#include "tests/platform/winsock/winsock_test_support.h"
#include "tests/support/limited_child.h"
#include "tests/support/test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace winsock;
using namespace sockettest;
using namespace std::chrono_literals;

// Drives one server component and its loopback peers from a single event loop, so a test decides
// when events may come. SetUp leaves the server configured but not listening; a test may still
// change limits, options or handlers and then calls Listen itself. The recorder turns events into
// strings such as "read" or "info 7", which tests count or compare in order. Waiting with
// RunLoopUntil or RunLoopFor lets events through, while WaitForBytes and WaitUntil hold the loop
// still, so bytes can pile up with no read event for them.
class ServerSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication::Errors().clear();
        server = std::make_unique<TServerSocket>();
        recorder.Bind(*server);
        server->SetAddress("0.0.0.0");
        server->SetService("");
        // Port 0 lets the system pick a free port at Listen, so tests do not collide with other
        // programs; Port() gives the chosen one afterwards, and the peers connect to that.
        server->SetPort(0);
        server->SetClientOptions(csoRead | csoWrite);
    }

    // 'Accept()' - a peer connects; waits for the accept event and returns the new socket.
    TSocket* Accept(PeerSocket& peer)
    {
        // The count is compared with its value before the connect, so the helper works for the
        // second and third peer too. The server must be listening, and no other request may be
        // pending, since the result is simply the last socket in the list.
        const int before = recorder.Count("accept");
        peer = PeerSocket::Connect(server->Port());
        EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("accept") > before; }));
        return server->Connections(server->ConnectionCount() - 1);
    }

    // 'WaitForBytes()' - waits, without running the loop, until n bytes wait on a socket.
    static void WaitForBytes(TSocket* socket, int n)
    {
        // BytesAvailable is polled with the loop at rest, so the bytes are known to be there while
        // no read event for them has been handed out. The tests of Close depend on that state.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return socket->BytesAvailable() >= n; }, 5000ms));
    }

    // Declared before the recorder, so destroyed after it. The server's destructor must therefore
    // raise no event, which DestructionClosesEverythingWithoutAnyEvent checks.
    std::unique_ptr<TServerSocket> server;
    Recorder recorder;
};

TEST_F(ServerSocketTest, ListensOnEveryInterfaceAndAcceptsIntoTheList)
{
    server->Listen(16);
    EXPECT_TRUE(server->Active());
    EXPECT_GE(server->SocketHandle(), 0);
    EXPECT_GT(server->Port(), 0);
    EXPECT_EQ(server->Address(), "0.0.0.0");
    EXPECT_EQ(recorder.events.front(), "info 4");

    PeerSocket first, second;
    TSocket* a = Accept(first);
    TSocket* b = Accept(second);
    ASSERT_EQ(server->ConnectionCount(), 2);
    EXPECT_EQ(server->Connections(0), a);
    EXPECT_EQ(server->Connections(1), b);
    // Valid indexes are 0 and 1 here; one past the end gives null instead of an error.
    EXPECT_EQ(server->Connections(2), nullptr);
    EXPECT_GE(a->SocketHandle(), 0);
    EXPECT_NE(a->SocketHandle(), b->SocketHandle());
    EXPECT_TRUE(a->Connected());
    EXPECT_EQ(a->PeerAddress(), "127.0.0.1");
    EXPECT_EQ(recorder.Count("info 9"), 2);   // infoAccept before each accept event
}

TEST_F(ServerSocketTest, ReportsItsStackAndTheLocalHostName)
{
    char name[256] = {};
    // The zeroed buffer and the size less one keep the name terminated even if gethostname cuts it
    // off.
    gethostname(name, sizeof(name) - 1);
    EXPECT_EQ(server->LocalHostName(), name);
    EXPECT_NE(server->StackDescription().find("WinSock"), std::string::npos);
}

TEST_F(ServerSocketTest, PortAndServiceNamesFollowEachOther)
{
    server->SetService("");
    // 515 is the registered port of the service "printer", so setting the number alone must bring
    // the name along.
    server->SetPort(515);
    EXPECT_EQ(server->Service(), "printer");
    server->SetService("printer");
    EXPECT_EQ(server->Port(), 515);
    server->SetService("");
    server->SetPort(47999);   // no service name: no failure
    EXPECT_EQ(server->Port(), 47999);
}

TEST_F(ServerSocketTest, ListenFailuresRaiseAndLeaveNoListeningSocket)
{
    // A listener on a port of the system's choice gives the first case a port that is certainly
    // taken.
    PeerSocket other = PeerSocket::Listen();
    struct Case {
        std::string address;
        int port;
        int expected;
    };
    // The last two ports lie outside 0 to 65535 and must be refused, not cut to 16 bits: 70000
    // would otherwise quietly become port 4464.
    const Case cases[] = {
        {"0.0.0.0", other.LocalPort(), WSAEADDRINUSE},   // another program listens there
        {"not an address", 0, WSAEADDRNOTAVAIL},
        {"0.0.0.0", -3, WSAEINVAL},
        {"0.0.0.0", 70000, WSAEINVAL},
    };
    for (const Case& c : cases) {
        // The same component goes through all the cases, so each failed Listen must leave it fit
        // for another try with a new address and port.
        server->SetAddress(c.address);
        server->SetPort(c.port);
        try {
            server->Listen(16);
            ADD_FAILURE() << "no error for " << c.address << ":" << c.port;
        } catch (const ESockError& error) {
            EXPECT_EQ(error.ErrorCode, c.expected);
        }
        EXPECT_FALSE(server->Active());
        EXPECT_EQ(server->SocketHandle(), -1);
    }

    // Once the port is free again, the same component listens on it.
    const int port = other.LocalPort();
    // The port number was read before this close, which frees it for the server.
    other.Close();
    server->SetAddress("0.0.0.0");
    server->SetPort(port);
    server->Listen(16);
    EXPECT_TRUE(server->Active());
    EXPECT_THROW(server->Listen(16), ESockError);   // already listening
}

TEST_F(ServerSocketTest, MaxConnectionsLeavesFurtherRequestsInTheBacklog)
{
    server->SetMaxConnections(2);
    server->Listen(16);
    PeerSocket first, second;
    TSocket* a = Accept(first);
    Accept(second);

    // The third request is taken by the kernel's backlog but not accepted.
    PeerSocket third = PeerSocket::Connect(server->Port());
    // The peer's connect succeeds although the program has not accepted it, because the kernel
    // completes the handshake by itself. The pause gives a server that ignored its limit time to
    // show a third accept.
    RunLoopFor(200ms);
    EXPECT_EQ(recorder.Count("accept"), 2);
    EXPECT_EQ(server->ConnectionCount(), 2);

    // Once a socket has left the list, the waiting request is accepted.
    a->Close();
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("accept") == 3; }));
    // One socket left and one came: 2 - 1 + 1 = 2. Close alone does not shorten the list at once,
    // so the accept is waited for in the loop.
    EXPECT_EQ(server->ConnectionCount(), 2);
}

TEST_F(ServerSocketTest, ASocketStaysInTheListAfterThePeerClosedUntilItIsClosed)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    peer.Close();
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("disconnect") == 1; }));
    // A descriptor whose peer has closed stays readable, so a server that did not remember its
    // report would raise the event again on later turns of the loop.
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("disconnect"), 1);   // reported once
    EXPECT_EQ(server->ConnectionCount(), 1);
    EXPECT_GE(socket->SocketHandle(), 0);

    socket->Close();
    EXPECT_EQ(socket->SocketHandle(), -1);
    EXPECT_EQ(recorder.events.back(), "info 7");
    // The handle is -1 as soon as Close returns, but the object leaves the list later, from the
    // loop. That is why the pointer can still be asked for its handle just above; it must not be
    // used after this wait.
    EXPECT_TRUE(RunLoopUntil([&] { return server->ConnectionCount() == 0; }));
    EXPECT_EQ(recorder.Count("disconnect"), 1);
}

TEST_F(ServerSocketTest, WithoutADisconnectHandlerAClosedPeerLeavesTheList)
{
    // Replaces the handler bound in SetUp. With nobody to tell about the close, the component has
    // to close the socket and drop it from the list itself.
    server->OnDisconnect = nullptr;
    server->Listen(16);
    PeerSocket peer;
    Accept(peer);
    peer.Close();
    EXPECT_TRUE(RunLoopUntil([&] { return server->ConnectionCount() == 0; }));
}

TEST_F(ServerSocketTest, AReadEventComesAgainOnlyAfterAReceive)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    peer.Write("abc");
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") == 1; }));
    peer.Write("def");
    // The second piece arrives while the first event is still unanswered, so it must join the
    // waiting bytes silently.
    RunLoopFor(150ms);
    EXPECT_EQ(recorder.Count("read"), 1);   // nobody received: no second event

    char buffer[2000];
    // Taking 2 of the 6 waiting bytes arms the read event again, and as 4 remain it comes at once.
    // The next receive takes "cdef" and leaves nothing, so there is no third event.
    EXPECT_EQ(socket->Receive(buffer, 2), 2);   // a receive outside any handler
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") == 2; }));
    EXPECT_EQ(socket->Receive(buffer, sizeof(buffer)), 4);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("read"), 2);
    // An empty receive on an open connection gives 0 and does not raise; 0 is no sign of a close
    // here.
    EXPECT_EQ(socket->Receive(buffer, sizeof(buffer)), 0);   // nothing waiting
}

TEST_F(ServerSocketTest, AHandlerInANestedLoopIsNotEnteredAgainForItsSocket)
{
    server->Listen(16);
    PeerSocket peer;
    Accept(peer);
    int depth = 0;
    int deepest = 0;
    std::string received;
    // The receive arms the next read event while the handler is still inside its nested loop. That
    // event has to wait until the handler returns, otherwise depth would reach 2 and the pieces
    // could be appended out of order. Ten bytes taken two at a time make the five events expected
    // below.
    recorder.onRead = [&](TSocket* socket) {
        ++depth;
        deepest = std::max(deepest, depth);
        char buffer[2];
        received += std::string(buffer, static_cast<std::size_t>(socket->Receive(buffer, 2)));
        RunNestedLoop(60ms);   // as a modal box does
        --depth;
    };
    peer.Write("0123456789");
    EXPECT_TRUE(RunLoopUntil([&] { return received.size() == 10; }));
    EXPECT_EQ(received, "0123456789");
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(recorder.Count("read"), 5);
}

TEST_F(ServerSocketTest, NoReadEventComesForANewSocketWhileItsAcceptHandlerWaits)
{
    server->Listen(16);
    PeerSocket other;
    // Starts at -1 so that the 0 expected at the end also proves the handler got past its nested
    // loop.
    int readsInsideTheBox = -1;
    recorder.onAccept = [&](TSocket* socket) {
        recorder.onAccept = nullptr;
        // The seven bytes of "request" are in before the nested loop starts, so the absence of a
        // read event there means it was held back, not that the data was late.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return socket->BytesAvailable() == 7; }));
        other = PeerSocket::Connect(server->Port());   // another client meanwhile
        RunNestedLoop(150ms);                          // a box inside the accept handler
        readsInsideTheBox = recorder.Count("read");
    };
    PeerSocket peer = PeerSocket::Connect(server->Port());
    peer.Write("request");
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") == 1; }));
    EXPECT_EQ(readsInsideTheBox, 0);
    EXPECT_EQ(recorder.Count("accept"), 2);   // the other client was accepted inside the box
}

TEST_F(ServerSocketTest, AWriteEventFollowsTheAcceptAndThenOnlyABlockedSend)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("write") == 1; }));
    EXPECT_EQ(socket->Send("x", 1), 1);
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("write"), 1);   // a send that did not block brings none

    // Sends until one would block: 0 and WSAEWOULDBLOCK; the write event waits for room.
    const std::string chunk(65536, 'z');
    // Starts at 1 for the "x" sent above, which the peer has not read yet.
    long total = 1;
    int sent = 0;
    // A send may take a part of the chunk, so the loop adds what was taken and not the chunk's
    // size. It ends on the first 0, and LastError then tells a full connection from a closed one.
    while ((sent = socket->Send(chunk.data(), static_cast<int>(chunk.size()))) > 0)
        total += sent;
    EXPECT_EQ(socket->LastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(socket->BytesSent(), 0);
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("write"), 1);
    // Reading exactly the counted bytes shows that what Send reported as taken did reach the peer,
    // and makes the room the second write event waits for.
    EXPECT_EQ(static_cast<long>(peer.ReadAll(static_cast<std::size_t>(total)).size()), total);
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("write") == 2; }));
}

TEST_F(ServerSocketTest, WithoutClientOptionsOnlyTheCloseIsReported)
{
    server->SetClientOptions(0);
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    peer.Write("data");
    RunLoopFor(150ms);
    EXPECT_EQ(recorder.Count("read"), 0);
    EXPECT_EQ(recorder.Count("write"), 0);
    // Shows that the four bytes did arrive, so the missing read event comes from the options and
    // not from slow delivery.
    WaitForBytes(socket, 4);

    // The close is always asked for: once the bytes are taken, the peer's close is reported.
    char buffer[4];
    // The bytes must be taken first, as a close is reported only after the data that came before
    // it.
    EXPECT_EQ(socket->Receive(buffer, 4), 4);
    peer.Close();
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("disconnect") == 1; }));
}

TEST_F(ServerSocketTest, CloseDeliversWaitingBytesToTheReadHandlerFirst)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    // Lets the write event that follows an accept pass before any data is sent. The loop does not
    // run again until Close, so all ten bytes are still undelivered at that point.
    RunLoopUntil([&] { return recorder.Count("write") == 1; });
    std::string received;
    recorder.onRead = [&](TSocket* s) {
        char buffer[3];
        received += std::string(buffer, static_cast<std::size_t>(s->Receive(buffer, 3)));
        EXPECT_GE(s->SocketHandle(), 0);   // still open inside the close
    };
    peer.Write("last bytes");
    WaitForBytes(socket, 10);
    recorder.events.clear();

    socket->Close(TCloseWaiting::Deliver);
    EXPECT_EQ(received, "last bytes");
    // Ten bytes in pieces of three: 3 + 3 + 3 + 1, so four read events inside the one Close.
    EXPECT_EQ(recorder.Count("read"), 4);
    EXPECT_EQ(recorder.events.back(), "info 7");
    // The disconnect event is for a close by the peer; the program's own close is told by "info 7"
    // alone.
    EXPECT_EQ(recorder.Count("disconnect"), 0);
    EXPECT_EQ(socket->SocketHandle(), -1);
    EXPECT_FALSE(socket->Connected());
    EXPECT_TRUE(peer.AtEnd());

    // A second close does nothing at all.
    const std::size_t seen = recorder.events.size();
    socket->Close();
    EXPECT_EQ(recorder.events.size(), seen);
}

TEST_F(ServerSocketTest, CloseWithDropGivesNoReadEvent)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    peer.Write("dropped");
    WaitForBytes(socket, 7);
    recorder.events.clear();
    socket->Close(TCloseWaiting::Drop);
    RunLoopFor(100ms);
    // Comparing the whole list also rules out a disconnect or a late read event while the loop ran
    // on after the close.
    EXPECT_EQ(recorder.events, std::vector<std::string>{"info 7"});
}

TEST_F(ServerSocketTest, CloseStopsDeliveringWhenAReadEventTakesNothing)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    peer.Write("ignored");
    WaitForBytes(socket, 7);
    recorder.events.clear();
    // The recorder notes the read event but takes no bytes. If Close repeated the event until
    // nothing was left, it would never return, so an event that takes nothing has to end the
    // delivery.
    socket->Close();   // the handler receives nothing: one event, then the close
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"read", "info 7"}));
}

TEST_F(ServerSocketTest, AReadHandlerThatClosesInsideCloseEndsTheDelivery)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    recorder.onRead = [&](TSocket* s) {
        char buffer[4];
        s->Receive(buffer, 4);
        // Runs inside the outer Close, with four of the eight bytes still waiting; Drop discards
        // them.
        s->Close(TCloseWaiting::Drop);   // the job ends inside the delivered read event
    };
    peer.Write("12345678");
    WaitForBytes(socket, 8);
    recorder.events.clear();
    socket->Close();
    // "info 5" comes from the receive. The single "info 7" shows that the outer Close, on its
    // return from the handler, finds the socket closed and does not report it twice.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"read", "info 5", "info 7"}) );
}

TEST_F(ServerSocketTest, AReadEventThatThrowsInsideCloseStillClosesTheSocket)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    recorder.onRead = [&](TSocket* s) {
        char buffer[4];
        s->Receive(buffer, 4);
        // The exception has to travel through Close to its caller, but not before the descriptor
        // is closed and "info 7" reported; otherwise a failing handler would leave the connection
        // open.
        throw ESockError(kErrSending, WSAECONNRESET);
    };
    peer.Write("bytes");
    WaitForBytes(socket, 5);
    EXPECT_THROW(socket->Close(), ESockError);
    EXPECT_EQ(socket->SocketHandle(), -1);
    EXPECT_EQ(recorder.events.back(), "info 7");
    EXPECT_TRUE(RunLoopUntil([&] { return server->ConnectionCount() == 0; }));
}

TEST_F(ServerSocketTest, ASocketClosedBeforeThePeersCloseArrivesGetsNoDisconnectEvent)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    peer.Close();
    // Polls the descriptor directly, because running the loop would deliver the disconnect event.
    // Once it is readable, the peer's close has reached the system but not the program, and the
    // socket's own Close then has to win.
    testsupport::WaitUntil([&] {
        pollfd waiting{socket->SocketHandle(), POLLIN, 0};
        return poll(&waiting, 1, 0) == 1;
    }, 2000ms);
    socket->Close();
    RunLoopFor(100ms);
    EXPECT_EQ(recorder.Count("disconnect"), 0);
}

TEST_F(ServerSocketTest, CloseAllClosesEveryConnectionAndThenTheListeningSocket)
{
    server->Listen(16);
    PeerSocket first, second;
    TSocket* a = Accept(first);
    TSocket* b = Accept(second);
    // Lets both first write events pass, so that the loop need not run again before CloseAll and
    // the bytes stay undelivered.
    RunLoopUntil([&] { return recorder.Count("write") == 2; });
    std::string received;
    recorder.onRead = [&](TSocket* s) {
        char buffer[100];
        received += std::string(buffer, static_cast<std::size_t>(s->Receive(buffer, 100)));
    };
    first.Write("one;");
    second.Write("two;");
    WaitForBytes(a, 4);
    WaitForBytes(b, 4);
    recorder.events.clear();

    server->CloseAll();
    // The connections are closed in list order, and each hands over its bytes before it closes.
    // The buffer holds 100 bytes, so one read event is enough for each.
    EXPECT_EQ(received, "one;two;");
    EXPECT_EQ(recorder.Count("info 7"), 3);   // two connections and the listening socket
    EXPECT_EQ(recorder.Count("disconnect"), 0);
    EXPECT_FALSE(server->Active());
    EXPECT_EQ(a->SocketHandle(), -1);
    EXPECT_EQ(b->SocketHandle(), -1);
    server->Close();   // nothing when closed already
    EXPECT_EQ(recorder.Count("info 7"), 3);
    EXPECT_TRUE(RunLoopUntil([&] { return server->ConnectionCount() == 0; }));
}

TEST_F(ServerSocketTest, DestructionClosesEverythingWithoutAnyEvent)
{
    server->Listen(16);
    PeerSocket first, second;
    Accept(first);
    Accept(second);
    first.Write("pending");
    // The handler is told of the bytes but takes none, so the server is destroyed with data still
    // waiting on one connection.
    RunLoopFor(50ms);
    recorder.events.clear();
    server.reset();
    // Runs the loop once more to catch anything still queued for the destroyed objects.
    RunLoopFor(50ms);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(first.AtEnd());
    EXPECT_TRUE(second.AtEnd());
}

TEST_F(ServerSocketTest, DestructionInsideAHandlerLeavesTheHandlerItsSocket)
{
    server->Listen(16);
    PeerSocket peer;
    Accept(peer);
    bool handleAfter = false;
    recorder.onRead = [&](TSocket* socket) {
        // Destroys the server, and with it the list, from within a handler of one of its own
        // sockets. The socket object has to outlive the handler: it stays usable with handle -1
        // and no component, and a send on it gives 0 without raising.
        server.reset();   // the window closes while the read handler runs
        handleAfter = socket->SocketHandle() == -1 && socket->Component() == nullptr;
        EXPECT_EQ(socket->Send("x", 1), 0);
    };
    peer.Write("x");
    EXPECT_TRUE(RunLoopUntil([&] { return server == nullptr; }));
    EXPECT_TRUE(handleAfter);
}

TEST_F(ServerSocketTest, AHandlerThatThrowsLeavesItsSocketReadyForTheNextEvent)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    recorder.onRead = [&](TSocket* s) {
        char buffer[1];
        s->Receive(buffer, 1);
        // An exception from a handler started by the loop ends up as text in the application's
        // error list. The mark that a handler is running must be taken back on this path too, or
        // "b" would never bring the second event.
        throw ESockError(kErrReceiving, WSAECONNRESET);
    };
    peer.Write("ab");
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") == 2; }));
    // Two bytes, one per event, make two errors. The check is fatal because the next line indexes
    // the list.
    ASSERT_EQ(TestApplication::Errors().size(), 2u);
    EXPECT_EQ(TestApplication::Errors()[0], "Error 10054 (Connection reset by peer) receiving");
    EXPECT_GE(socket->SocketHandle(), 0);
}

// Bytes are read from the system in large blocks ahead of the program's receives; what the
// program sees stays as it was: every byte once and in order, the close after the last one,
// the other connections and the timers served while one connection streams.

TEST_F(ServerSocketTest, BytesReadAheadReachTheProgramWholeAndInOrderBeforeThePeersClose)
{
    server->Listen(16);
    PeerSocket peer;
    Accept(peer);
    std::string sent;
    // The letters repeat every 23 bytes, which shares no factor with the 2000-byte receives or the
    // 7000-byte writes, so a lost or swapped piece shifts the letters and shows in the comparison.
    for (int i = 0; sent.size() < 1000000; ++i)
        sent += static_cast<char>('a' + i % 23);
    std::string received;
    int emptyReceives = 0;
    int readsAfterClose = 0;
    recorder.onRead = [&](TSocket* s) {
        char buffer[2000];
        const int n = s->Receive(buffer, sizeof buffer);
        received.append(buffer, static_cast<std::size_t>(n));
        emptyReceives += n == 0;
        // Adds the number of disconnects seen so far, so a single read event after the close would
        // make it nonzero.
        readsAfterClose += recorder.Count("disconnect");
    };
    // Writing needs its own thread: a megabyte may not fit into the connection's buffers, and a
    // blocked write here would keep the loop from ever emptying them. The last of the 143 pieces
    // is 6000 bytes long, as substr stops at the end.
    std::thread writer([&] {
        for (std::size_t at = 0; at < sent.size(); at += 7000)
            peer.Write(sent.substr(at, 7000));
        peer.Close();
    });
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("disconnect") == 1; }, 20s));
    // Joined only after the loop has taken everything, since the writer may need those receives to
    // finish. The join must also come before the locals it refers to go away.
    writer.join();
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(emptyReceives, 0);   // no read event without bytes
    EXPECT_EQ(readsAfterClose, 0);
    RunLoopFor(50ms);
    EXPECT_EQ(recorder.Count("disconnect"), 1);
}

TEST_F(ServerSocketTest, AStreamingConnectionLeavesTheOtherSocketsAndTheTimersTheirTurn)
{
    server->Listen(16);
    PeerSocket streaming, quiet;
    TSocket* busy = Accept(streaming);
    TSocket* other = Accept(quiet);
    constexpr std::size_t kStream = 8u * 1024 * 1024;
    std::size_t received = 0;
    std::size_t receivedAtOtherRead = 0;
    std::size_t receivedAtTimer = 0;
    bool started = false;
    recorder.onRead = [&](TSocket* s) {
        char buffer[2000];
        if (s == other) {
            receivedAtOtherRead = received;
            s->Receive(buffer, sizeof buffer);
            return;
        }
        if (s != busy)
            return;
        received += static_cast<std::size_t>(s->Receive(buffer, sizeof buffer));
        // A handler slower than the sender, so that bytes always wait.
        const auto until = std::chrono::steady_clock::now() + 20us;
        // At least 4195 receives of up to 2000 bytes are needed for 8 MiB, so 20 microseconds in
        // each keep the stream going for 80 ms or more.
        while (std::chrono::steady_clock::now() < until) {}
        if (!started) {
            // Both come while the stream goes on, not after it.
            started = true;
            // Sent from the first read event of the stream, so from here on the other socket and
            // the timer compete with a connection that has bytes waiting.
            quiet.Write("x");
            QTimer::singleShot(0, [&] { receivedAtTimer = received; });
        }
    };
    std::thread writer([&] {
        const std::string block(1024 * 1024, 'b');
        for (std::size_t at = 0; at < kStream; at += block.size())
            streaming.Write(block);
    });
    EXPECT_TRUE(RunLoopUntil([&] { return received == kStream; }, 30s));
    writer.join();
    EXPECT_GT(receivedAtOtherRead, 0u);
    // Both must get their turn within the first 2 MiB of 8. A loop that drained one socket before
    // looking at the others would give a value near the full 8 MiB.
    EXPECT_LT(receivedAtOtherRead, kStream / 4);
    EXPECT_GT(receivedAtTimer, 0u);
    EXPECT_LT(receivedAtTimer, kStream / 4);
}

TEST_F(ServerSocketTest, BytesReadAheadComeBeforeTheResetThatFollowsThem)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    bool take = true;
    // The first event takes "a"; the second takes nothing, which leaves "bc" read ahead and no
    // further event armed. That is the state in which the reset arrives.
    recorder.onRead = [&](TSocket* s) {
        char buffer[1];
        if (take)
            s->Receive(buffer, 1);
        take = false;   // the second event takes nothing: no third one comes on its own
    };
    peer.Write("abc");
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") == 2; }));
    EXPECT_EQ(socket->BytesAvailable(), 2);   // read ahead: the system holds none of them
    peer.Reset();
    RunLoopFor(100ms);
    // The reset is already known to the system, but it must not overtake the two bytes the program
    // has not yet taken.
    EXPECT_EQ(recorder.Count("disconnect"), 0);

    // The two bytes are received after the reset, then the close is reported with it.
    char buffer[10];
    // This receive arms the read event again for "c". The handler takes nothing by now, so the
    // test receives that byte itself, and only then may the disconnect follow.
    EXPECT_EQ(socket->Receive(buffer, 1), 1);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") == 3; }));
    EXPECT_EQ(socket->Receive(buffer, 10), 1);
    EXPECT_EQ(buffer[0], 'c');
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("disconnect") == 1; }));
    EXPECT_EQ(socket->LastError(), WSAECONNRESET);
    EXPECT_EQ(recorder.Count("read"), 3);   // nothing was left after "c": no read event for it
}

TEST_F(ServerSocketTest, CloseDeliversOrDropsBytesAlreadyReadAhead)
{
    for (TCloseWaiting waiting : {TCloseWaiting::Deliver, TCloseWaiting::Drop}) {
        SCOPED_TRACE(waiting == TCloseWaiting::Deliver ? "deliver" : "drop");
        PeerSocket peer;
        // The server stays up for the second round, and a second Listen would raise.
        if (!server->Active())
            server->Listen(16);
        TSocket* socket = Accept(peer);
        recorder.events.clear();
        std::string received;
        bool take = true;
        recorder.onRead = [&](TSocket* s) {
            char buffer[2];
            if (take)
                received += std::string(buffer, static_cast<std::size_t>(s->Receive(buffer, 2)));
            // After "ab" the size is 2, so the next event takes nothing and "cdef" stays read
            // ahead. With take set again before the close, Deliver brings "cd" and "ef" in two
            // events, while Drop brings none and leaves "ab".
            take = waiting == TCloseWaiting::Deliver && received.size() > 2;
        };
        peer.Write("abcdef");
        EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") >= 2; }));
        take = true;
        recorder.events.clear();
        socket->Close(waiting);
        EXPECT_EQ(received, waiting == TCloseWaiting::Deliver ? "abcdef" : "ab");
        EXPECT_EQ(recorder.Count("read"), waiting == TCloseWaiting::Deliver ? 2 : 0);
        EXPECT_EQ(socket->SocketHandle(), -1);
        RunLoopFor(50ms);
    }
}

TEST_F(ServerSocketTest, SendAndReceiveReportProgressAndFailures)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    RunLoopUntil([&] { return recorder.Count("write") == 1; });
    recorder.events.clear();
    EXPECT_EQ(socket->SendText("Server is busy.\r\n"), 17);
    EXPECT_EQ(socket->BytesSent(), 17);
    EXPECT_EQ(peer.ReadAll(17), "Server is busy.\r\n");
    EXPECT_EQ(recorder.events, std::vector<std::string>{"info 6"});

    // The peer resets the connection: the receive fails, closes the socket and raises.
    peer.Reset();
    // Waits for the reset to reach the system with the loop at rest, so that Receive and not a
    // disconnect event is the first to meet it. poll reports POLLERR and POLLHUP although only
    // POLLIN was asked for.
    testsupport::WaitUntil([&] {
        pollfd waiting{socket->SocketHandle(), POLLIN, 0};
        return poll(&waiting, 1, 0) == 1 && (waiting.revents & (POLLERR | POLLHUP)) != 0;
    }, 2000ms);
    char buffer[10];
    try {
        socket->Receive(buffer, 10);
        ADD_FAILURE() << "no error";
    } catch (const ESockError& error) {
        EXPECT_EQ(error.ErrorCode, WSAECONNRESET);
    }
    EXPECT_EQ(socket->SocketHandle(), -1);
    EXPECT_EQ(recorder.events.back(), "info 7");

    // A closed socket: Send gives 0, Receive raises, PeerHostName raises.
    EXPECT_EQ(socket->Send("x", 1), 0);
    EXPECT_EQ(recorder.events.back(), "info 10");
    EXPECT_THROW(socket->Receive(buffer, 10), ESockError);
    EXPECT_THROW(socket->PeerHostName(), ESockError);
}

TEST_F(ServerSocketTest, AfterAResetThePeerNameCannotBeReadAndASendRaises)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    peer.Reset();
    RunLoopUntil([&] { return recorder.Count("disconnect") == 1; });
    EXPECT_EQ(socket->LastError(), WSAECONNRESET);   // the disconnect event tells why
    try {
        socket->PeerHostName();
        ADD_FAILURE() << "no error";
    } catch (const ESockError& error) {
        // The system no longer knows the peer of a reset connection, so the error is "not
        // connected" and not the reset itself.
        EXPECT_EQ(error.ErrorCode, WSAENOTCONN);
        EXPECT_NE(std::string(error.what()).find("peer name"), std::string::npos);
    }
    try {
        // Up to a hundred sends, as the test asks only that the error comes, not that the first
        // send meets it.
        for (int i = 0; i < 100; ++i)
            socket->SendText("data");
        ADD_FAILURE() << "no error";
    } catch (const ESockError& error) {
        EXPECT_EQ(error.ErrorCode, WSAECONNRESET);
        EXPECT_NE(std::string(error.what()).find("sending"), std::string::npos);
    }
    EXPECT_EQ(socket->SocketHandle(), -1);
}

TEST_F(ServerSocketTest, PeerHostNameLooksUpTheLoopbackName)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char expected[NI_MAXHOST] = {};
    // Asks the system the same question, so the test holds whatever name this machine gives the
    // loopback address. NI_NAMEREQD prevents a numeric address from standing in for a missing
    // name.
    getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof(address), expected, sizeof(expected),
                nullptr, 0, NI_NAMEREQD);
    EXPECT_EQ(socket->PeerHostName(), expected);
}

TEST_F(ServerSocketTest, ALookupRunsTimersButHoldsBackEverySocketsEvents)
{
    server->Listen(16);
    PeerSocket first, second;
    TSocket* a = Accept(first);
    Accept(second);
    RunLoopUntil([&] { return recorder.Count("write") == 2; });

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    int readsDuringLookup = -1;
    // With 400 ms of lookup and a 10 ms timer about 40 ticks are possible; the test asks for more
    // than 10 to allow for a busy machine.
    detail::SetLookupDelay(400);
    recorder.events.clear();
    // The bytes and the third connection are both under way before the lookup starts, so its
    // nested loop has a read and an accept to hold back.
    second.Write("arrives during the lookup");
    PeerSocket third = PeerSocket::Connect(server->Port());
    const std::string name = a->PeerHostName();
    detail::SetLookupDelay(0);
    // Counted before the loop runs again. The wait at the end then shows that both events were put
    // off and not lost.
    readsDuringLookup = recorder.Count("read") + recorder.Count("accept");
    timer.stop();

    EXPECT_GT(ticks, 10);               // the nested loop ran the timer
    EXPECT_EQ(readsDuringLookup, 0);    // but no socket event came
    EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("read") == 1 && recorder.Count("accept") == 1; }));
}

TEST_F(ServerSocketTest, ThePeerNameIsAskedOncePerAddressInAWhileAndKeptForTheConnectionsLife)
{
    server->Listen(16);
    PeerSocket first, second;
    TSocket* a = Accept(first);
    TSocket* b = Accept(second);
    detail::SetLookupDelay(100);   // a slow name server (the names kept are forgotten)
    // The counter covers the whole process, so the test works with the difference from here.
    const int before = detail::LookupsAsked();
    const std::string name = a->PeerHostName();
    EXPECT_EQ(a->PeerHostName(), name);
    EXPECT_EQ(a->PeerHostName(), name);
    EXPECT_EQ(b->PeerHostName(), name);
    EXPECT_EQ(detail::LookupsAsked() - before, 1);   // b comes from the same address, a moment later

    // Another address is asked for itself.
    const int peersBefore = recorder.Count("accept");
    PeerSocket other = PeerSocket::Connect(server->Port(), "127.0.0.2");
    ASSERT_TRUE(RunLoopUntil([&] { return recorder.Count("accept") > peersBefore; }));
    TSocket* c = server->Connections(server->ConnectionCount() - 1);
    EXPECT_EQ(c->PeerAddress(), "127.0.0.2");
    c->PeerHostName();
    EXPECT_EQ(detail::LookupsAsked() - before, 2);

    // A name is used again only for a short time; a connection keeps the name it had.
    detail::SetPeerNameLife(50);
    // 100 ms is longer than the 50 ms a name now lives, so d has to ask again (the third lookup),
    // while b answers from the name its connection already has.
    RunLoopFor(100ms);
    PeerSocket third;
    TSocket* d = Accept(third);
    EXPECT_EQ(d->PeerHostName(), name);
    EXPECT_EQ(detail::LookupsAsked() - before, 3);
    EXPECT_EQ(b->PeerHostName(), name);
    EXPECT_EQ(detail::LookupsAsked() - before, 3);
    detail::SetPeerNameLife(0);
    detail::SetLookupDelay(0);

    // A connection the peer reset still cannot name its peer, known name or not.
    first.Reset();
    RunLoopUntil([&] { return recorder.Count("disconnect") == 1; });
    // The state of the connection has to be checked before the kept name is used, since a has
    // known its name since the start of the test.
    EXPECT_THROW(a->PeerHostName(), ESockError);
}

TEST(LookupWorkers, AreKeptForTheNextLookupAndAStuckOneHoldsUpNoOther)
{
    // One lookup after the other: one thread, started at most once.
    const int started = detail::LookupWorkersStarted();
    std::set<std::thread::id> threads;
    for (int i = 0; i < 5; ++i) {
        // Shared with the work and not a plain local, because work that outlives its time-out
        // would otherwise write into a frame that is gone.
        auto where = std::make_shared<std::thread::id>();
        EXPECT_EQ(detail::RunLookup([where] { *where = std::this_thread::get_id(); }, 5000, nullptr),
                  detail::LookupOutcome::Finished);
        threads.insert(*where);
    }
    EXPECT_EQ(threads.size(), 1u);
    // At most one and not exactly one: an earlier test in the same process may have left a worker
    // that serves these lookups.
    EXPECT_LE(detail::LookupWorkersStarted() - started, 1);

    // A lookup stuck on its name server past its time-out leaves the next one a worker.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // RunLookup gives up after 100 ms, but the work runs on until release is set, so its thread
    // stays occupied during the next lookup. If that one had to queue behind it, it would time out
    // after 2000 ms.
    EXPECT_EQ(detail::RunLookup(
                  [release] {
                      while (!*release)
                          std::this_thread::sleep_for(1ms);
                  },
                  100, nullptr),
              detail::LookupOutcome::TimedOut);
    auto done = std::make_shared<std::atomic<bool>>(false);
    EXPECT_EQ(detail::RunLookup([done] { *done = true; }, 2000, nullptr), detail::LookupOutcome::Finished);
    EXPECT_TRUE(*done);
    *release = true;
}

// 'AtOnce()' - whether a wait that began at start ended well before a second had passed.
bool AtOnce(std::chrono::steady_clock::time_point start)
{
    // One second lies far below the 5000 ms time-out of the lookup measured with it, so a call
    // that waited its time-out cannot pass.
    return std::chrono::steady_clock::now() - start < 1s;
}

TEST(LookupWorkers, ALookupThatCannotHaveAWorkerEndsAtOnceAsTimedOutAndTheNextOneHasOne)
{
    // As nobody with a process limit of 0 no worker can be made: the lookup ends at once as
    // one that timed out, and its work never runs. With the limit lifted a worker is made again,
    // and the failed start counts no worker that is not there: while the one worker is stuck on
    // a lookup past its time-out, the next lookup gets a new one.
    std::string report = testsupport::RunInChild([] {
        // The user has to change first, as the process limit does not bind root. Both changes
        // apply to the whole process, so they are made in a child, where they cannot disturb the
        // other tests.
        if (!testsupport::BecomeNobody() || !testsupport::SetSoftLimit(RLIMIT_NPROC, 0))
            return std::string("no process limit");
        auto ran = std::make_shared<std::atomic<bool>>(false);
        auto start = std::chrono::steady_clock::now();
        const auto outcome = detail::RunLookup([ran] { *ran = true; }, 5000, nullptr);
        // The outcome is gathered in a string because a failed expectation inside the child would
        // not be counted by the parent; the parent compares the text as a whole.
        std::string out = outcome == detail::LookupOutcome::TimedOut ? "timed out" : "not timed out";
        out += AtOnce(start) ? " at once" : " after a wait";
        out += *ran ? ", work run" : "";
        testsupport::LiftSoftLimit(RLIMIT_NPROC);
        auto release = std::make_shared<std::atomic<bool>>(false);
        const auto stuck = detail::RunLookup(
            [release] {
                while (!*release)
                    std::this_thread::sleep_for(1ms);
            },
            100, nullptr);
        out += stuck == detail::LookupOutcome::TimedOut ? "; stuck one timed out" : "; stuck one did not time out";
        const auto next = detail::RunLookup([ran] { *ran = true; }, 2000, nullptr);
        *release = true;
        // ran is still false before this lookup if the refused one kept its work from running, so
        // it proves that the new worker did the job.
        out += next == detail::LookupOutcome::Finished && *ran ? "; next finished" : "; next not finished";
        return out;
    });
    EXPECT_EQ(report, "timed out at once; stuck one timed out; next finished");
}

TEST_F(ServerSocketTest, APeerNameLookupThatCannotHaveAWorkerGivesTheEmptyNameAtOnce)
{
    server->Listen(16);
    PeerSocket peer;
    TSocket* socket = Accept(peer);
    // The connection is made before the child starts, so the limit affects only the lookup. The
    // failure must show as an empty name, not as an exception or a wait.
    std::string report = testsupport::RunInChild([&] {
        if (!testsupport::BecomeNobody() || !testsupport::SetSoftLimit(RLIMIT_NPROC, 0))
            return std::string("no process limit");
        auto start = std::chrono::steady_clock::now();
        std::string out = "name '" + socket->PeerHostName() + "'";
        return out + (AtOnce(start) ? " at once" : " after a wait");
    });
    EXPECT_EQ(report, "name '' at once");
}

TEST(ServerSocketDescriptors, NoDescriptorIsLeftAfterTenThousandAcceptCloseCycles)
{
    auto server = std::make_unique<TServerSocket>();
    server->SetPort(0);
    server->SetMaxConnections(5);
    server->SetClientOptions(csoRead | csoWrite);
    int accepted = 0;
    // Answers and closes inside the accept handler, so each cycle takes a socket through its whole
    // life, including a Close while its own handler is running.
    server->OnAccept = [&](vcl::TObject*, TSocket* socket) {
        ++accepted;
        socket->SendText("Server is busy.\r\n");
        socket->Close(TCloseWaiting::Drop);
    };
    server->Listen(16);
    RunLoopFor(10ms);
    // The baseline is taken while the server listens, so it includes the listening descriptor and
    // whatever the event loop has opened for itself.
    const int before = testsupport::CountOpenFds();

    constexpr int kCycles = 10000;
    for (int i = 0; i < kCycles; ++i) {
        PeerSocket peer = PeerSocket::Connect(server->Port());
        ASSERT_TRUE(RunLoopUntil([&] { return accepted == i + 1; })) << "cycle " << i;
        // The peer's own descriptor is closed within the cycle, so it cannot hide or add to a leak
        // on the server's side.
        peer.Close();
    }
    // Closed sockets leave the list from the loop, so the count is compared only after the last
    // one has gone.
    ASSERT_TRUE(RunLoopUntil([&] { return server->ConnectionCount() == 0; }));
    EXPECT_EQ(testsupport::CountOpenFds(), before);
    server.reset();
    // One fewer than the baseline: the listening descriptor is the only one the server itself
    // still held.
    EXPECT_EQ(testsupport::CountOpenFds(), before - 1);
}

}  // namespace

// Sends of an accepted connection over real loopback connections: bytes sent within a handler
// are gathered and go out together, yet every element reaches the peer before the program can
// wait for an answer; the counts taken, would-block and its write event, a peer that stops
// reading, a reset while bytes are gathered, and Close in both of its modes.
#include "platform/winsock/socket_impl.h"
#include "platform/winsock/sockets.h"
#include "tests/platform/winsock/winsock_test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace winsock;
using namespace sockettest;
using namespace std::chrono_literals;

constexpr int kChunk = 2000;   // the client's piece of a data file

// 'Pattern()' - count bytes from 'from' on of a pattern in which a byte out of place shows.
std::string Pattern(long from, long count)
{
    std::string bytes(static_cast<std::size_t>(count), '\0');
    for (long i = 0; i < count; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((from + i) * 131 + ((from + i) >> 12));
    return bytes;
}

// 'PeerHas()' - the bytes waiting for the peer right now, without taking them.
std::string PeerHas(const PeerSocket& peer)
{
    char buffer[256];
    const ssize_t n = recv(peer.fd(), buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

class SendGathering : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApplication::Errors().clear();
        server = std::make_unique<TServerSocket>();
        recorder.Bind(*server);
        server->SetAddress("0.0.0.0");
        server->SetPort(0);
        server->SetClientOptions(csoRead | csoWrite);
        server->Listen(16);
        peer = PeerSocket::Connect(server->Port());
        EXPECT_TRUE(RunLoopUntil([&] { return recorder.Count("accept") == 1 && recorder.Count("write") == 1; }));
        socket = server->Connections(0);
    }

    // 'InReadHandler()' - the peer sends a byte, and the read handler it brings runs 'work'.
    void InReadHandler(const std::function<void(TSocket*)>& work)
    {
        bool ran = false;
        recorder.onRead = [&](TSocket* s) {
            char byte;
            s->Receive(&byte, 1);
            work(s);
            ran = true;
        };
        peer.Write("?");
        EXPECT_TRUE(RunLoopUntil([&] { return ran; }));
        recorder.onRead = nullptr;
    }

    // 'SendUntilBlocked()' - 2000-byte pieces of the pattern from 'sent' on, a piece the socket
    // took in part offered again from where it stopped, until a send would block; every count
    // is checked against the rules (all, a part with no error, or nothing with 10035).
    void SendUntilBlocked(TSocket* s, long& sent, long total)
    {
        while (sent < total) {
            const int offered = static_cast<int>(std::min<long>(kChunk, total - sent));
            const std::string piece = Pattern(sent, offered);
            const int taken = s->Send(piece.data(), offered);
            EXPECT_GE(taken, 0);
            EXPECT_LE(taken, offered);
            EXPECT_EQ(s->BytesSent(), taken);
            sent += taken;
            if (taken == 0) {
                EXPECT_EQ(s->LastError(), WSAEWOULDBLOCK);
                ++blocked;
                return;
            }
            EXPECT_EQ(s->LastError(), 0);
            if (taken < offered)
                ++partial;
        }
    }

    std::unique_ptr<TServerSocket> server;
    Recorder recorder;
    PeerSocket peer;
    TSocket* socket = nullptr;
    int blocked = 0;
    int partial = 0;
};

TEST_F(SendGathering, SendsOfAHandlerGoOutTogetherAtItsEndAndOthersAtOnce)
{
    // Within the handler nothing has gone out yet; at its end all of it, in order.
    InReadHandler([&](TSocket* s) {
        EXPECT_EQ(s->SendText("first,"), 6);
        EXPECT_EQ(s->Send("\0", 1), 1);
        EXPECT_EQ(s->SendText("last"), 4);
        EXPECT_EQ(PeerHas(peer), "");
    });
    EXPECT_EQ(peer.ReadAll(11), std::string("first,\0last", 11));

    // A send outside the socket's handlers (a timer's, a window's) goes out at once.
    EXPECT_EQ(socket->SendText("at once"), 7);
    EXPECT_EQ(PeerHas(peer), "at once");
    EXPECT_EQ(peer.ReadAll(7), "at once");
}

TEST_F(SendGathering, WhatAHandlerSentReachesThePeerBeforeItsNestedLoopWaitsOrItReceives)
{
    // A modal box inside the handler: its loop waits only once the answer is out.
    InReadHandler([&](TSocket* s) {
        s->Send("\0", 1);
        std::string seen;
        QTimer::singleShot(100, [&] { seen = PeerHas(peer); });
        RunNestedLoop(300ms);
        EXPECT_EQ(seen, std::string(1, '\0')) << "during the nested loop";
    });
    EXPECT_EQ(peer.ReadAll(1), std::string(1, '\0'));

    // A host lookup inside the handler, after a send: the same.
    InReadHandler([&](TSocket* s) {
        s->SendText("before the lookup");
        std::string seen;
        QTimer::singleShot(100, [&] { seen = PeerHas(peer); });
        detail::SetLookupDelay(300);
        s->PeerHostName();
        detail::SetLookupDelay(0);
        EXPECT_EQ(seen, "before the lookup") << "during the lookup";
    });
    EXPECT_EQ(peer.ReadAll(17), "before the lookup");

    // A receive after a send in the same handler: the send is out first.
    InReadHandler([&](TSocket* s) {
        s->SendText("question");
        char buffer[8];
        s->Receive(buffer, sizeof buffer);
        EXPECT_EQ(PeerHas(peer), "question");
    });
    EXPECT_EQ(peer.ReadAll(8), "question");
}

TEST_F(SendGathering, APeerThatStopsReadingGetsPartsWouldBlockAndThenAWriteEventAndEveryByteInOrder)
{
    // The peer reads nothing: the sends are taken, some in part, until one would block.
    constexpr long kTotal = 24L * 1024 * 1024;
    long sent = 0;
    int writeEvents = 0;
    InReadHandler([&](TSocket* s) { SendUntilBlocked(s, sent, kTotal); });
    ASSERT_EQ(blocked, 1);
    ASSERT_LT(sent, kTotal) << "the connection took everything";
    RunLoopFor(200ms);
    EXPECT_EQ(recorder.Count("write"), 1) << "no write event while the peer reads nothing";

    // The peer reads: after each blocked send a write event, on which the rest goes on.
    recorder.onWrite = [&](TSocket* s) {
        ++writeEvents;
        SendUntilBlocked(s, sent, kTotal);
    };
    std::string got;
    long checked = 0;
    bool inOrder = true;
    while (checked < kTotal && inOrder) {
        RunLoopFor(1ms);
        got += peer.Read(256 * 1024, 1000);
        const long whole = static_cast<long>(got.size());
        inOrder = got == Pattern(checked, whole);
        checked += whole;
        got.clear();
    }
    EXPECT_TRUE(inOrder) << "a byte out of place before byte " << checked;
    EXPECT_EQ(checked, kTotal);
    EXPECT_EQ(sent, kTotal);
    EXPECT_EQ(writeEvents, blocked) << "one write event after each blocked send";
    EXPECT_GT(partial, 0) << "a full outbox takes the part it has room for";
}

TEST_F(SendGathering, AResetWhileBytesAreGatheredIsTheDisconnectsErrorAndTheNextSendsError)
{
    // Bytes wait in the outbox behind a full connection when the peer resets it.
    long sent = 0;
    InReadHandler([&](TSocket* s) { SendUntilBlocked(s, sent, 64L * 1024 * 1024); });
    ASSERT_EQ(blocked, 1);
    peer.Reset();
    ASSERT_TRUE(RunLoopUntil([&] { return recorder.Count("disconnect") == 1; }));
    EXPECT_EQ(socket->LastError(), WSAECONNRESET);
    try {
        socket->SendText("more");
        ADD_FAILURE() << "no error";
    } catch (const ESockError& error) {
        EXPECT_EQ(error.ErrorCode, WSAECONNRESET);
    }
    EXPECT_EQ(socket->SocketHandle(), -1);
}

TEST_F(SendGathering, CloseSendsWhatWasSentInEitherModeAndDeliversOrDropsTheWaitingBytes)
{
    for (TCloseWaiting mode : {TCloseWaiting::Deliver, TCloseWaiting::Drop}) {
        const bool deliver = mode == TCloseWaiting::Deliver;
        SCOPED_TRACE(deliver ? "Deliver" : "Drop");
        recorder.events.clear();
        TestApplication::Errors().clear();
        PeerSocket client = PeerSocket::Connect(server->Port());
        ASSERT_TRUE(RunLoopUntil([&] { return recorder.Count("accept") == 1; }));

        // The request comes; its handler takes a part, answers and closes.
        int reads = 0;
        recorder.onRead = [&](TSocket* s) {
            char buffer[3];
            s->Receive(buffer, sizeof buffer);
            if (++reads == 1) {
                s->SendText("the answer");
                s->Close(mode);
            }
        };
        client.Write("request");
        ASSERT_TRUE(RunLoopUntil([&] { return recorder.Count("info 7") == 1; }));   // closed (and freed soon)
        recorder.onRead = nullptr;
        EXPECT_EQ(reads, deliver ? 3 : 1) << "the waiting bytes reach the read handler only with Deliver";
        EXPECT_EQ(client.ReadAll(10), "the answer");
        EXPECT_TRUE(client.AtEnd());
    }

    // More than the connection takes now: the rest goes after the close, as the peer reads.
    const long total = 16L * 1024 * 1024;
    long sent = 0;
    InReadHandler([&](TSocket* s) {
        SendUntilBlocked(s, sent, total);
        s->Close(TCloseWaiting::Drop);
    });
    long got = 0;
    bool inOrder = true;
    while (got < sent && inOrder) {
        RunLoopFor(1ms);
        const std::string bytes = peer.Read(256 * 1024, 1000);
        inOrder = !bytes.empty() && bytes == Pattern(got, static_cast<long>(bytes.size()));
        got += static_cast<long>(bytes.size());
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(got, sent);
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        RunLoopFor(5ms);
        ended = peer.AtEnd(1);
    }
    EXPECT_TRUE(ended) << "the connection ends once its bytes are out";
}

}  // namespace

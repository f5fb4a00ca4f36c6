// Whole elements on a real loopback connection whose peer does not read: what the socket does
// not take waits, later elements queue behind it, and the write event sends the rest, so the
// peer gets every byte once and in order.
#include "client/whole_send.h"

#include "client/socket_link.h"
#include "platform/vcl/forms.h"
#include "platform/winsock/errors.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

using namespace std::string_literals;

namespace {

constexpr int kWaitMs = 10000;

// 'HeldPeer' - a loopback peer that accepts one connection and reads it only when told, to its end.
class HeldPeer {
public:
    HeldPeer()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~HeldPeer()
    {
        if (reader_.joinable())
            reader_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // 'ReadAll()' - accepts and reads on a thread until the client closes.
    void ReadAll()
    {
        reader_ = std::thread([this] {
            int fd = ::accept(listener_, nullptr, nullptr);
            char buffer[65536];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                received_.append(buffer, static_cast<std::size_t>(n));
            ::close(fd);
            done_ = true;
        });
    }
    bool Done() const { return done_; }
    const std::string& Received() const { return received_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread reader_;
    std::string received_;
    std::atomic<bool> done_{false};
};

TEST(WholeSend, WhatTheSocketDoesNotTakeGoesOutOnTheWriteEventBeforeAnythingElse)
{
    HeldPeer peer;
    winsock::TClientSocket client;
    client.SetHost("127.0.0.1");
    client.SetPort(peer.port());
    ElementSender elements;
    int writeEvents = 0;
    client.OnWrite = [&](vcl::TObject*, winsock::TSocket* socket) {
        ++writeEvents;
        SocketLink link(socket);
        if (writeEvents > 1)
            elements.SendPendingElement(link);
    };
    client.Open();
    ASSERT_TRUE(vcl::WaitUntil([&] { return writeEvents == 1; }, kWaitMs));
    winsock::TSocket* socket = client.Socket();
    SocketLink link(socket);

    // The socket's buffers filled up, as by a large transfer the peer does not read.
    std::string sent;
    const std::string block = testsupport::PatternBytes(64 * 1024);
    while (socket->Send(block.data(), static_cast<int>(block.size())) > 0 || socket->LastError() != winsock::WSAEWOULDBLOCK)
        sent += block.substr(0, static_cast<std::size_t>(socket->BytesSent()));
    EXPECT_FALSE(elements.ElementPending());

    // A subcommand line and an AckByte: what is not taken waits, the byte behind it.
    const std::string line = "\x03" "123456789 dfA000host\n";
    const int taken = elements.SendElement(link, line);
    EXPECT_LT(taken, static_cast<int>(line.size()));
    EXPECT_TRUE(elements.ElementPending());
    EXPECT_EQ(elements.SendElement(link, "\0"s), 0) << "queued behind the line";
    sent += line + "\0"s;

    // The peer reads: the write event sends the rest, once.
    peer.ReadAll();
    ASSERT_TRUE(vcl::WaitUntil([&] { return !elements.ElementPending(); }, kWaitMs));
    client.Close();
    ASSERT_TRUE(vcl::WaitUntil([&] { return peer.Done(); }, kWaitMs));
    EXPECT_EQ(peer.Received().size(), sent.size());
    EXPECT_TRUE(peer.Received() == sent) << "every byte once and in order";
    EXPECT_GE(writeEvents, 2);
}

TEST(WholeSend, AnElementTheSocketTakesWholeLeavesNothingWaiting)
{
    HeldPeer peer;
    peer.ReadAll();
    winsock::TClientSocket client;
    client.SetHost("127.0.0.1");
    client.SetPort(peer.port());
    bool connected = false;
    client.OnWrite = [&](vcl::TObject*, winsock::TSocket*) { connected = true; };
    ElementSender elements;
    client.Open();
    ASSERT_TRUE(vcl::WaitUntil([&] { return connected; }, kWaitMs));
    const std::string control(3217, 'c');
    SocketLink link(client.Socket());
    EXPECT_EQ(elements.SendElement(link, control), 3217);
    EXPECT_EQ(elements.SendElement(link, "\0"s), 1);
    EXPECT_FALSE(elements.ElementPending());
    client.Close();
    ASSERT_TRUE(vcl::WaitUntil([&] { return peer.Done(); }, kWaitMs));
    EXPECT_EQ(peer.Received(), control + "\0"s);
}

}  // namespace

// An in-process LPD server for engine tests: a loopback listener whose accept, read and
// disconnect events go to the request engine one at a time, as the socket layer delivers them,
// and a test client that decides how its bytes are split into reads.
#pragma once

#include "server/engine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// 'TestSocket' - one accepted loopback connection as the engine sees it.
class TestSocket : public LpdSocket {
public:
    TestSocket(int fd, std::string peerName) : fd_(fd), peerName_(std::move(peerName)) {}
    ~TestSocket() override;
    int SocketHandle() const override { return closed_ ? -1 : fd_; }
    int Receive(void* buffer, int size) override;
    int Send(const void* buffer, int length) override;
    void Close(WaitingBytes waiting) override;
    std::string PeerHostName() override;

    int fd() const { return fd_; }
    bool closed() const { return closed_; }
    // 'BytesWaiting()' - whether unread bytes wait on the socket; 'PeerClosed()' - end of stream.
    bool BytesWaiting() const;
    bool PeerClosed() const;

private:
    int fd_;
    std::string peerName_;   // "" = real reverse lookup
    bool closed_ = false;
};

// 'EngineServer' - the listener and its accepted connections, driven by Pump().
class EngineServer {
public:
    // peerName: the name every client gets from PeerHostName ("" = real reverse lookup).
    explicit EngineServer(std::string peerName = "");
    ~EngineServer();
    int port() const { return port_; }

    // 'Pump()' - waits up to timeout for events and handles every one that is ready: accepts,
    // one read event per readable connection, disconnects. False when nothing happened.
    bool Pump(std::chrono::milliseconds timeout = std::chrono::milliseconds(200));
    // 'PumpUntil()' - pumps until the predicate holds; false when the time ran out.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // 'OpenConnections()' - accepted sockets that are not closed yet.
    int OpenConnections() const;

private:
    void Accept();
    void Disconnect(TestSocket& socket);

    int listener_ = -1;
    int port_ = 0;
    std::string peerName_;
    std::vector<std::unique_ptr<TestSocket>> sockets_;
};

// 'TestClient' - a blocking loopback client; every Send is one write.
class TestClient {
public:
    explicit TestClient(int port);
    ~TestClient();
    void Send(const std::string& bytes);
    // 'Receive()' - what arrived within the time (stops early at end of stream).
    std::string Receive(std::chrono::milliseconds within = std::chrono::milliseconds(100));
    // 'ReceiveAll()' - everything up to the server's close.
    std::string ReceiveAll(std::chrono::milliseconds within = std::chrono::milliseconds(3000));
    bool ClosedByPeer(std::chrono::milliseconds within = std::chrono::milliseconds(1000));
    void Close();

private:
    int fd_ = -1;
};

}  // namespace enginetest

// Helpers of the socket component tests: the application object, running the loop until a
// condition holds, plain blocking loopback peers and a recorder of component events.
#pragma once

#include "platform/winsock/sockets.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace sockettest {

// 'TestApplication' - catches what a handler throws, as the window programs' application does.
class TestApplication : public QCoreApplication {
public:
    TestApplication(int& argc, char** argv) : QCoreApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    static std::vector<std::string>& Errors();
};

// 'RunLoopUntil()' - runs the event loop until the predicate holds; false on time-out.
bool RunLoopUntil(const std::function<bool()>& predicate,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// 'RunLoopFor()' - runs the event loop for a while.
void RunLoopFor(std::chrono::milliseconds time);

// 'RunNestedLoop()' - a nested loop for a while, as a modal box runs one.
void RunNestedLoop(std::chrono::milliseconds time);

// 'PeerSocket' - a plain blocking loopback socket (the other end of a test connection).
class PeerSocket {
public:
    PeerSocket() = default;
    explicit PeerSocket(int fd) : fd_(fd) {}
    ~PeerSocket();
    PeerSocket(PeerSocket&& other) noexcept;
    PeerSocket& operator=(PeerSocket&& other) noexcept;
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    // 'Connect()' - a connection to 127.0.0.1:port (the handshake is done by the kernel), from
    // the given loopback address when one is given.
    static PeerSocket Connect(int port, const char* from = nullptr);
    // 'Listen()' - a listening socket on 127.0.0.1 and a free port.
    static PeerSocket Listen();

    int fd() const { return fd_; }
    int LocalPort() const;
    PeerSocket Accept(int timeoutMs = 5000) const;   // fd -1 on time-out
    int PeerPort() const;
    void Write(const std::string& bytes) const;
    std::string Read(int maxBytes, int timeoutMs = 5000) const;   // "" on time-out or end
    std::string ReadAll(std::size_t count, int timeoutMs = 5000) const;
    bool AtEnd(int timeoutMs = 5000) const;                        // the other side closed
    void Reset();   // close with a reset (linger 0)
    void Close();

private:
    int fd_ = -1;
};

// 'FreePort()' - a port nobody listens on right now.
int FreePort();

// 'Recorder' - notes the events of a component in order ("accept", "read", "info 7", ...).
struct Recorder {
    std::vector<std::string> events;
    std::vector<winsock::TSocket*> sockets;
    // 'Bind()' - records every event of the component; the callbacks run after the record.
    void Bind(winsock::TCustomWinSocket& component);
    int Count(const std::string& name) const;
    std::function<void(winsock::TSocket*)> onRead, onWrite, onDisconnect, onAccept, onConnect;
};

}  // namespace sockettest

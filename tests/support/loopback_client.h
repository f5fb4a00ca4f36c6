// A plain TCP client on loopback for tests of servers: blocking sends, receives with a time
// limit, and non-blocking sends that count how often the socket would have blocked.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace testsupport {

class LoopbackClient {
public:
    // 'fromPort' - the source port to bind first (0: the system's choice).
    explicit LoopbackClient(int port, int fromPort = 0);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    int fd() const { return fd_; }

    // 'Send()' - sends every byte, blocking; false when the connection refused them.
    bool Send(const std::string& bytes);

    // 'Receive()' - what arrives within the time, or sooner once 'enough' bytes are there;
    // 'closed' tells whether the server closed the connection.
    std::string Receive(bool* closed = nullptr,
                        std::chrono::milliseconds within = std::chrono::milliseconds(300),
                        std::size_t enough = std::string::npos);

    // 'Ack()' - the one byte of an answer, waited for as long as a slow server needs.
    std::string Ack() { return Receive(nullptr, std::chrono::seconds(10), 1); }

    // 'SendNonBlocking()' - sends every byte without blocking, waiting for room whenever the
    // socket would block; returns how often it would have blocked (-1 on a send error).
    int SendNonBlocking(const std::string& bytes, std::chrono::milliseconds patience = std::chrono::seconds(20));

    // 'SetNonBlocking()' - the socket's mode for a test's own sends.
    void SetNonBlocking(bool on);

private:
    int fd_ = -1;
};

}  // namespace testsupport

// A listening socket on 127.0.0.1 with a port of the system's choice, the pipe that wakes its
// poll loop, the thread that runs that loop and its short answers: what the loopback peers of
// the tests share.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace lpdpeer {

class LoopbackListener {
public:
    // 'owner' - the peer's name, the start of the texts of the errors it throws.
    explicit LoopbackListener(std::string owner);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // 'Listen()' - binds to loopback and listens; options set on fd() before it apply to
    // every accepted connection.
    void Listen(int backlog);
    // 'Start()' - runs the loop on the thread; it returns once Stopping() holds.
    void Start(std::function<void()> loop);
    // 'Stop()' - marks the end, wakes the loop and waits for its thread (again: nothing).
    void Stop();

    bool Stopping() const { return stop_; }
    // 'Wake()' - a byte on the pipe: the loop's poll returns.
    void Wake() const;
    // 'DrainWake()' - takes every waiting byte off the pipe.
    void DrainWake() const;

    int fd() const { return listener_; }
    int wakeFd() const { return wake_[0]; }
    int port() const { return port_; }

private:
    std::string owner_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// 'SendAnswer()' - sends a short answer on a connection; a client that has gone away is not
// an error here.
void SendAnswer(int fd, const std::string& bytes);

}  // namespace lpdpeer

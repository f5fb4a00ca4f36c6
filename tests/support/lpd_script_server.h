// A loopback RFC 1179 server for client tests: a test scripts what it answers after each
// element the client sends and how fast it reads, and reads back every byte it received.
//
// The server runs on a thread of its own (one poll loop for the listener and its connections),
// so it serves while the test's main thread runs the window's event loop. Every accessor takes
// a lock and returns a copy; a window test polls them inside vcl::WaitUntil, a test without
// windows uses the blocking Wait* calls. The script and the reading pace a test sets apply to
// the connections accepted after the call.
//
// The steps of a script and the record of a connection are those of tests/support/lpd_script.h;
// a script's reset closes the connection with a reset (RST) instead of the orderly close.
#pragma once

#include "peers/loopback_listener.h"
#include "tests/support/lpd_script.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

// 'LpdPace' - how the server reads. The receive buffer is set on the listening socket, so
// accepted connections start their window with it (the system doubles the value and keeps a
// minimum of about 2 KB); with small reads and pauses a client's send soon would block.
struct LpdPace {
    int receiveBuffer = 0;                     // SO_RCVBUF in bytes; 0 = the system's
    std::size_t readSize = 64 * 1024;          // bytes taken by one read
    std::chrono::milliseconds pause{0};        // wait after each read that took bytes
};

class LpdScriptServer {
public:
    // 'keepBytes' - how many bytes of each element are kept for the test (size counts on).
    explicit LpdScriptServer(LpdScript script = {}, LpdPace pace = {},
                             std::size_t keepBytes = 64u * 1024 * 1024);
    ~LpdScriptServer();
    LpdScriptServer(const LpdScriptServer&) = delete;
    LpdScriptServer& operator=(const LpdScriptServer&) = delete;

    int port() const { return loop_.port(); }

    // For connections accepted from now on.
    void SetScript(LpdScript script);
    void SetPace(LpdPace pace);

    // 'HoldReading()' - stops (true) or resumes (false) reading every connection; the client's
    // bytes pile up in the socket buffers meanwhile.
    void HoldReading(bool hold);

    // Copies of what was recorded so far.
    std::vector<LpdConnection> Connections() const;
    std::size_t ConnectionCount() const;
    LpdConnection Connection(std::size_t index) const;   // empty when there is none yet
    bool Ended(std::size_t index) const;                  // the connection exists and ended

    // 'WaitForEnd()' - blocks until the connection has ended; false when the time ran out.
    bool WaitForEnd(std::size_t index, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // 'WaitFor()' - blocks until the predicate holds over the recorded connections.
    bool WaitFor(const std::function<bool(const std::vector<LpdConnection>&)>& predicate,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    struct Peer;
    void Run();
    void Accept();
    bool ReadFrom(Peer& peer);
    void ClosePeer(Peer& peer);

    lpdpeer::LoopbackListener loop_;   // a byte on its pipe wakes the loop (settings, end)
    std::size_t keepBytes_;

    mutable std::mutex mutex_;            // guards everything below
    mutable std::condition_variable changed_;
    LpdScript script_;
    LpdPace pace_;
    bool hold_ = false;
    std::vector<std::unique_ptr<Peer>> peers_;   // in order of accept, each with its record
};

}  // namespace testsupport

// A loopback RFC 1179 server for client tests: a test scripts what it answers after each
// element the client sends and how fast it reads, and reads back every byte it received.
//
// The server runs on a thread of its own (one poll loop for the listener and its connections),
// so it serves while the test's main thread runs the window's event loop. Every accessor takes
// a lock and returns a copy; a window test polls them inside vcl::WaitUntil, a test without
// windows uses the blocking Wait* calls. The script and the reading pace a test sets apply to
// the connections accepted after the call.
//
// Steps: the answers of a script go, in order, to the command line, each subcommand line and
// each file; a file's answer follows the byte after the file. A query or remove command is one
// step; what the client sends after it is recorded as Extra and not answered.
#pragma once

#include "peers/loopback_listener.h"
#include "peers/lpd_stream.h"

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

using lpdpeer::LpdPart;

// 'LpdAnswer' - what the server does at one step.
struct LpdAnswer {
    std::string bytes;            // sent when the step's element is complete (none when empty)
    bool close = false;           // then closes the connection
    std::int64_t closeAfter = -1; // 0 or more: closes once this many bytes of the step have
                                  // arrived, before the element is complete, answering nothing
    std::string early;            // sent once 'earlyAfter' bytes of the step have arrived
    std::int64_t earlyAfter = -1;

    static LpdAnswer Ack();                          // the byte 0x00
    static LpdAnswer Nothing();                      // no answer; goes on reading
    static LpdAnswer Text(std::string text);         // a server's text, as given
    static LpdAnswer AckThen(std::string more);      // 0x00 followed by more bytes
    static LpdAnswer Close();                        // closes without an answer
    static LpdAnswer CloseAfter(std::int64_t bytes); // closes in the middle of the step
    // 'SaysAfter()' - sends the text in the middle of the step, goes on reading and answers
    // the step's end with 0x00; 'SaysAndClosesAfter()' closes right after the text.
    static LpdAnswer SaysAfter(std::int64_t bytes, std::string text);
    static LpdAnswer SaysAndClosesAfter(std::int64_t bytes, std::string text);
    // 'ThenClose()' - the same answer, and the connection closed after it.
    LpdAnswer ThenClose() const;
};

// 'LpdScript' - the answers of one connection's steps; steps past the list get 'otherwise'.
struct LpdScript {
    std::vector<LpdAnswer> steps;
    LpdAnswer otherwise = LpdAnswer::Ack();
};

// 'LpdPace' - how the server reads. The receive buffer is set on the listening socket, so
// accepted connections start their window with it (the system doubles the value and keeps a
// minimum of about 2 KB); with small reads and pauses a client's send soon would block.
struct LpdPace {
    int receiveBuffer = 0;                     // SO_RCVBUF in bytes; 0 = the system's
    std::size_t readSize = 64 * 1024;          // bytes taken by one read
    std::chrono::milliseconds pause{0};        // wait after each read that took bytes
};

// 'LpdElement' - one element as it arrived. 'bytes' holds up to the server's keep limit;
// 'size' counts every byte. 'complete' is false for an element cut off by a close.
struct LpdElement {
    LpdPart part = LpdPart::Extra;
    std::string bytes;
    std::uint64_t size = 0;
    bool complete = false;

    // Complete element of the given bytes, for expectations.
    static LpdElement Of(LpdPart part, std::string bytes);
    bool operator==(const LpdElement& other) const;
};
void PrintTo(const LpdElement& element, std::ostream* out);

// 'LpdConnection' - everything about one connection.
struct LpdConnection {
    int peerPort = 0;                   // the client's source port
    std::vector<LpdElement> elements;   // in order of arrival
    std::string answered;               // every byte the server sent
    bool peerClosed = false;            // the client ended the stream (close or reset)
    bool serverClosed = false;          // the script closed it
    bool ended() const { return peerClosed || serverClosed; }
    // 'Parts()' - the elements of one kind.
    std::vector<LpdElement> Parts(LpdPart part) const;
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
    bool TakePiece(Peer& peer, const lpdpeer::LpdPiece& piece);
    bool EnterStep(Peer& peer);
    void ClosePeer(Peer& peer, bool byServer);

    lpdpeer::LoopbackListener loop_;   // a byte on its pipe wakes the loop (settings, end)
    std::size_t keepBytes_;

    mutable std::mutex mutex_;            // guards everything below
    mutable std::condition_variable changed_;
    LpdScript script_;
    LpdPace pace_;
    bool hold_ = false;
    std::vector<LpdConnection> records_;
    std::vector<std::unique_ptr<Peer>> peers_;   // the loop's own, under the lock as well
};

}  // namespace testsupport

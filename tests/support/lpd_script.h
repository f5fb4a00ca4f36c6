// An RFC 1179 server's side of one connection as a test scripts it: what it answers after each
// element the client sends, in the middle of a step, and when it closes or resets, with a
// record of every byte in both directions. The loopback server of the client tests runs it on
// real sockets; the scripted connections of the session tests and the client fuzz target run
// it without a network.
//
// Steps: the answers of a script go, in order, to the command line, each subcommand line and
// each file; a file's answer follows the byte after the file. A query or remove command is one
// step; what the client sends after it is recorded as Extra and not answered.
#pragma once

#include "peers/lpd_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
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
    bool reset = false;           // a close of this step resets the connection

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
    // 'ThenClose()' - the same answer, and the connection closed after it; 'ThenReset()' - the
    // same, reset instead of closed.
    LpdAnswer ThenClose() const;
    LpdAnswer ThenReset() const;
};

// 'LpdScript' - the answers of one connection's steps; steps past the list get 'otherwise'.
struct LpdScript {
    std::vector<LpdAnswer> steps;
    LpdAnswer otherwise = LpdAnswer::Ack();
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
    bool serverReset = false;           // and reset it
    bool ended() const { return peerClosed || serverClosed; }
    // 'Parts()' - the elements of one kind.
    std::vector<LpdElement> Parts(LpdPart part) const;
};

// 'LpdScriptPeer' - the server's side of one connection: takes what the client sends, records
// it and answers it by the script.
class LpdScriptPeer {
public:
    // 'Answer' - hands bytes of the server to the client.
    using Answer = std::function<void(const std::string& bytes)>;

    // 'keepBytes' - how many bytes of each element are kept in the record (size counts on).
    explicit LpdScriptPeer(LpdScript script = {}, std::size_t keepBytes = 64u * 1024 * 1024);

    // 'Begin()' - the connection is accepted; false when the script closes it before any byte.
    bool Begin();

    // 'Feed()' - bytes the client sent, in any pieces; the answers they bring go to answer in
    // order. False once the script has closed the connection.
    bool Feed(std::string_view bytes, const Answer& answer);

    // 'PeerClosed()' - the client has ended the stream.
    void PeerClosed() { record.peerClosed = true; }

    bool Open() const { return !record.ended(); }
    const LpdAnswer& StepAnswer() const;   // the answer of the step now being received

    LpdConnection record;

private:
    bool TakePiece(const lpdpeer::LpdPiece& piece, const Answer& answer);
    void Say(const std::string& bytes, const Answer& answer);
    void CloseByScript(bool reset);

    LpdScript script_;
    std::size_t keepBytes_;
    lpdpeer::LpdStream stream_;
    std::size_t step_ = 0;          // the step now being received
    std::uint64_t stepBytes_ = 0;   // bytes of that step so far
    bool earlySent_ = false;        // the step's early text has gone out
};

}  // namespace testsupport

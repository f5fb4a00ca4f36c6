// A connection without a network for the engine tests: its reads are scripted, what the engine
// sends is kept, and its host lookup does what the test asks (fail, or run the idle sweep).
#pragma once

#include "server/lpd_socket.h"

#include <deque>
#include <functional>
#include <string>

namespace enginetest {

// 'ScriptedSocket' - each read event receives the next scripted read (a read longer than the
// receive takes keeps its rest for the next one).
class ScriptedSocket : public LpdSocket {
public:
    explicit ScriptedSocket(int handle) : handle_(handle) {}

    // 'Script()' - one read's bytes, for this many read events in a row.
    void Script(std::string bytes, long long times = 1);
    bool HasReads() const { return !reads_.empty(); }
    // 'Adopt()' - the server's accept of the connection; the number of the slot it took (-1
    // when it took none).
    int Adopt();

    int SocketHandle() const override { return closed ? -1 : handle_; }
    int Receive(void* buffer, int size) override;
    int Send(const void* buffer, int length) override;
    // With WaitingBytes::Deliver the scripted reads left go to ServerRead first.
    void Close(WaitingBytes waiting) override;
    std::string PeerHostName() override { return lookup ? lookup() : peerName; }

    std::string peerName = "pc1";        // the lookup's answer
    std::function<std::string()> lookup; // in place of the answer: what the lookup does
    std::string sent;                    // every byte the engine sent
    bool failSend = false;               // a send closes the socket and throws, as on a reset
    bool closed = false;

private:
    struct Read {
        std::string bytes;
        long long times;
    };
    int handle_;
    std::deque<Read> reads_;
};

}  // namespace enginetest

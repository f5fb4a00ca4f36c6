// A scripted connection for the engine tests: reads from a list, sends into a text.
#include "tests/server/scripted_socket.h"

#include "server/connection_table.h"
#include "server/connections.h"
#include "server/engine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace enginetest {

void ScriptedSocket::Script(std::string bytes, long long times)
{
    // A count of zero or less adds nothing: Receive counts down before it compares with 0, so such
    // an entry would never leave the list.
    if (times > 0) reads_.push_back({std::move(bytes), times});
}

int ScriptedSocket::Adopt()
{
    AcceptConnection(*this, {});
    return FindSlotBySocket(handle_);
}

int ScriptedSocket::Receive(void* buffer, int size)
{
    if (closed) throw std::runtime_error("Error 10038 (socket not open) receiving");
    if (reads_.empty()) return 0;
    Read& read = reads_.front();
    int n = std::min<int>(size, static_cast<int>(read.bytes.size()));
    std::memcpy(buffer, read.bytes.data(), static_cast<size_t>(n));
    // The rest is copied out before the pop because read refers to the front entry. With "abcdef"
    // scripted twice and a size of 4, the receives give "abcd", "ef", "abcd", "ef".
    std::string rest = read.bytes.substr(static_cast<size_t>(n));
    if (--read.times == 0) reads_.pop_front();
    if (!rest.empty()) reads_.push_front({std::move(rest), 1});   // the next read takes the rest
    return n;
}

int ScriptedSocket::Send(const void* buffer, int length)
{
    if (closed) return 0;
    if (failSend) {
        closed = true;
        throw std::runtime_error("Error 10054 (Connection reset by peer) sending");
    }
    sent.append(static_cast<const char*>(buffer), static_cast<size_t>(length));
    return length;
}

void ScriptedSocket::Close(WaitingBytes waiting)
{
    // closed is set only after this loop, since Receive throws once it is set; the loop also ends
    // when ServerRead itself closes the connection.
    if (waiting == WaitingBytes::Deliver)
        while (!closed && HasReads()) ServerRead(*this);
    closed = true;
}

}  // namespace enginetest

// A loopback RFC 1179 server for client tests, scripted by the test, on a thread of its own.
#include "tests/support/lpd_script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// How many connections may wait for their accept.
constexpr int kBacklog = 16;

// 'Printable()' - bytes with control bytes and non-ASCII as \xNN, for failure messages.
std::string Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

LpdAnswer LpdAnswer::Ack() { return Text(std::string(1, lpdpeer::kAck)); }
LpdAnswer LpdAnswer::Nothing() { return LpdAnswer(); }
LpdAnswer LpdAnswer::Text(std::string text)
{
    LpdAnswer answer;
    answer.bytes = std::move(text);
    return answer;
}
LpdAnswer LpdAnswer::AckThen(std::string more) { return Text(std::string(1, lpdpeer::kAck) + more); }
LpdAnswer LpdAnswer::Close() { return CloseAfter(-1); }
LpdAnswer LpdAnswer::CloseAfter(std::int64_t bytes)
{
    LpdAnswer answer;
    answer.close = true;
    answer.closeAfter = bytes;
    return answer;
}
LpdAnswer LpdAnswer::SaysAfter(std::int64_t bytes, std::string text)
{
    return {std::string(1, lpdpeer::kAck), false, -1, std::move(text), bytes};
}
LpdAnswer LpdAnswer::SaysAndClosesAfter(std::int64_t bytes, std::string text)
{
    return {"", true, bytes, std::move(text), bytes};
}

LpdAnswer LpdAnswer::ThenClose() const
{
    LpdAnswer answer = *this;
    answer.close = true;
    return answer;
}

LpdElement LpdElement::Of(LpdPart part, std::string bytes)
{
    LpdElement element;
    element.part = part;
    element.size = bytes.size();
    element.bytes = std::move(bytes);
    element.complete = true;
    return element;
}

bool LpdElement::operator==(const LpdElement& other) const
{
    return part == other.part && bytes == other.bytes && size == other.size && complete == other.complete;
}

void PrintTo(const LpdElement& element, std::ostream* out)
{
    *out << lpdpeer::PartName(element.part) << " \"" << Printable(element.bytes.substr(0, 200))
         << (element.bytes.size() > 200 ? "..." : "") << "\" (" << element.size << " bytes"
         << (element.complete ? ")" : ", cut off)");
}

std::vector<LpdElement> LpdConnection::Parts(LpdPart part) const
{
    std::vector<LpdElement> found;
    for (const LpdElement& element : elements)
        if (element.part == part)
            found.push_back(element);
    return found;
}

// 'Peer' - the loop's state of one accepted connection.
struct LpdScriptServer::Peer {
    int fd = -1;
    std::size_t record = 0;           // its entry in records_
    LpdScript script;
    LpdPace pace;
    lpdpeer::LpdStream stream;
    std::size_t step = 0;             // the step now being received
    std::uint64_t stepBytes = 0;      // bytes of that step so far
    bool earlySent = false;           // the step's early text has gone out
    Clock::time_point readAt{};       // the pace's next read, not before
    bool open = true;

    const LpdAnswer& Answer() const { return step < script.steps.size() ? script.steps[step] : script.otherwise; }
};

LpdScriptServer::LpdScriptServer(LpdScript script, LpdPace pace, std::size_t keepBytes)
    : loop_("LpdScriptServer"), keepBytes_(keepBytes), script_(std::move(script)), pace_(pace)
{
    SetPace(pace);
    loop_.Listen(kBacklog);
    loop_.Start([this] { Run(); });
}

LpdScriptServer::~LpdScriptServer()
{
    loop_.Stop();
    for (auto& peer : peers_)
        if (peer->open)
            close(peer->fd);
}

void LpdScriptServer::SetScript(LpdScript script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
}

void LpdScriptServer::SetPace(LpdPace pace)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pace_ = pace;
        if (pace_.readSize == 0)
            pace_.readSize = 1;
    }
    if (pace.receiveBuffer > 0)
        setsockopt(loop_.fd(), SOL_SOCKET, SO_RCVBUF, &pace.receiveBuffer, sizeof pace.receiveBuffer);
}

void LpdScriptServer::HoldReading(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = hold;
    }
    loop_.Wake();
}

std::vector<LpdConnection> LpdScriptServer::Connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::size_t LpdScriptServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
}

LpdConnection LpdScriptServer::Connection(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < records_.size() ? records_[index] : LpdConnection{};
}

bool LpdScriptServer::Ended(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < records_.size() && records_[index].ended();
}

bool LpdScriptServer::WaitForEnd(std::size_t index, std::chrono::milliseconds timeout) const
{
    return WaitFor([index](const std::vector<LpdConnection>& all) { return index < all.size() && all[index].ended(); },
                   timeout);
}

bool LpdScriptServer::WaitFor(const std::function<bool(const std::vector<LpdConnection>&)>& predicate,
                              std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return predicate(records_); });
}

// 'Run()' - the server's loop: accepts, and reads each connection at its pace.
void LpdScriptServer::Run()
{
    for (;;) {
        // Which sockets to watch: the wake pipe, the listener, and every connection whose
        // pace allows a read now; the poll ends when the next paced read is due.
        std::vector<pollfd> fds = {{loop_.wakeFd(), POLLIN, 0}, {loop_.fd(), POLLIN, 0}};
        std::vector<Peer*> watched;
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (loop_.Stopping())
                return;
            auto now = Clock::now();
            for (auto& peer : peers_) {
                if (!peer->open || hold_)
                    continue;
                if (peer->readAt <= now) {
                    fds.push_back({peer->fd, POLLIN, 0});
                    watched.push_back(peer.get());
                } else {
                    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(peer->readAt - now).count() + 1;
                    timeoutMs = timeoutMs < 0 ? static_cast<int>(wait) : std::min(timeoutMs, static_cast<int>(wait));
                }
            }
        }
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            loop_.DrainWake();
        if (fds[1].revents & POLLIN)
            Accept();
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if (!fds[i + 2].revents)
                continue;
            std::lock_guard<std::mutex> lock(mutex_);
            if (loop_.Stopping())
                return;
            if (!hold_ && watched[i]->open)
                ReadFrom(*watched[i]);
        }
    }
}

// 'Accept()' - takes a new connection with the script and pace of this moment.
void LpdScriptServer::Accept()
{
    sockaddr_in peerAddress{};
    socklen_t length = sizeof peerAddress;
    int fd = accept4(loop_.fd(), reinterpret_cast<sockaddr*>(&peerAddress), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (pace_.receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &pace_.receiveBuffer, sizeof pace_.receiveBuffer);
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    peer->script = script_;
    peer->pace = pace_;
    peer->record = records_.size();
    LpdConnection record;
    record.peerPort = ntohs(peerAddress.sin_port);
    records_.push_back(record);
    Peer& added = *peer;
    peers_.push_back(std::move(peer));
    EnterStep(added);
    changed_.notify_all();
}

// 'ReadFrom()' - one paced read of a connection, its pieces recorded and answered.
bool LpdScriptServer::ReadFrom(Peer& peer)
{
    std::string buffer(peer.pace.readSize, '\0');
    ssize_t n = recv(peer.fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0) {
        ClosePeer(peer, false);
        return false;
    }
    if (peer.pace.pause.count() > 0)
        peer.readAt = Clock::now() + peer.pace.pause;
    bool open = peer.stream.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)),
                                 [&](const lpdpeer::LpdPiece& piece) { return TakePiece(peer, piece); });
    changed_.notify_all();
    return open;
}

// 'TakePiece()' - records one piece; at the end of a step sends its answer. False when the
// script closed the connection.
bool LpdScriptServer::TakePiece(Peer& peer, const lpdpeer::LpdPiece& piece)
{
    const LpdAnswer& answer = peer.Answer();
    std::string_view bytes = piece.bytes;
    bool cut = false;
    if (answer.closeAfter >= 0) {
        std::uint64_t left = static_cast<std::uint64_t>(answer.closeAfter) - peer.stepBytes;
        if (bytes.size() >= left) {
            cut = bytes.size() > left || !piece.ends;
            bytes = bytes.substr(0, static_cast<std::size_t>(left));
        }
    }
    if (cut && bytes.empty()) {
        ClosePeer(peer, true);
        return false;
    }
    peer.stepBytes += bytes.size();

    // Record: a piece continues the last element while that one is incomplete and alike.
    std::vector<LpdElement>& elements = records_[peer.record].elements;
    if (elements.empty() || elements.back().complete || elements.back().part != piece.part) {
        elements.push_back({});
        elements.back().part = piece.part;
    }
    LpdElement& element = elements.back();
    std::size_t room = keepBytes_ > element.bytes.size() ? keepBytes_ - element.bytes.size() : 0;
    element.bytes.append(bytes.substr(0, std::min(room, bytes.size())));
    element.size += bytes.size();
    element.complete = piece.ends && !cut;

    if (!answer.early.empty() && !peer.earlySent && answer.earlyAfter >= 0 &&
        peer.stepBytes >= static_cast<std::uint64_t>(answer.earlyAfter)) {
        lpdpeer::SendAnswer(peer.fd, answer.early);
        records_[peer.record].answered += answer.early;
        peer.earlySent = true;
    }

    if (cut) {
        ClosePeer(peer, true);
        return false;
    }

    // A step ends with its line, or with the byte after its file.
    bool stepEnds = piece.ends && (piece.part == LpdPart::Command || piece.part == LpdPart::Subcommand ||
                                   piece.part == LpdPart::FileEnd);
    if (!stepEnds)
        return true;
    if (!answer.bytes.empty()) {
        lpdpeer::SendAnswer(peer.fd, answer.bytes);
        records_[peer.record].answered += answer.bytes;
    }
    if (answer.close) {
        ClosePeer(peer, true);
        return false;
    }
    ++peer.step;
    peer.stepBytes = 0;
    peer.earlySent = false;
    return EnterStep(peer);
}

// 'EnterStep()' - a step whose answer is to close before any of its bytes closes now.
bool LpdScriptServer::EnterStep(Peer& peer)
{
    if (peer.Answer().closeAfter == 0) {
        ClosePeer(peer, true);
        return false;
    }
    return true;
}

// 'ClosePeer()' - closes the connection and notes who ended it.
void LpdScriptServer::ClosePeer(Peer& peer, bool byServer)
{
    if (!peer.open)
        return;
    close(peer.fd);
    peer.open = false;
    LpdConnection& record = records_[peer.record];
    (byServer ? record.serverClosed : record.peerClosed) = true;
    changed_.notify_all();
}

}  // namespace testsupport

// A loopback RFC 1179 server for client tests, scripted by the test, on a thread of its own.
#include "tests/support/lpd_script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// How many connections may wait for their accept.
constexpr int kBacklog = 16;

}  // namespace

// 'Peer' - the loop's state of one accepted connection.
struct LpdScriptServer::Peer {
    int fd = -1;
    LpdScriptPeer script;             // the script's side of the connection, with its record
    LpdPace pace;
    Clock::time_point readAt{};       // the pace's next read, not before
    bool open = true;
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
    std::vector<LpdConnection> records;
    for (const auto& peer : peers_)
        records.push_back(peer->script.record);
    return records;
}

std::size_t LpdScriptServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return peers_.size();
}

LpdConnection LpdScriptServer::Connection(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < peers_.size() ? peers_[index]->script.record : LpdConnection{};
}

bool LpdScriptServer::Ended(std::size_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index < peers_.size() && peers_[index]->script.record.ended();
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
    return changed_.wait_for(lock, timeout, [&] {
        std::vector<LpdConnection> records;
        for (const auto& peer : peers_)
            records.push_back(peer->script.record);
        return predicate(records);
    });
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
    peer->script = LpdScriptPeer(script_, keepBytes_);
    peer->script.record.peerPort = ntohs(peerAddress.sin_port);
    peer->pace = pace_;
    Peer& added = *peer;
    peers_.push_back(std::move(peer));
    if (!added.script.Begin())
        ClosePeer(added);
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
        peer.script.PeerClosed();
        ClosePeer(peer);
        return false;
    }
    if (peer.pace.pause.count() > 0)
        peer.readAt = Clock::now() + peer.pace.pause;
    bool open = peer.script.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)),
                                 [&](const std::string& answer) { lpdpeer::SendAnswer(peer.fd, answer); });
    if (!open)
        ClosePeer(peer);
    changed_.notify_all();
    return open;
}

// 'ClosePeer()' - closes the connection, with a reset when the script asks for one.
void LpdScriptServer::ClosePeer(Peer& peer)
{
    if (!peer.open)
        return;
    if (peer.script.record.serverReset) {
        linger reset{1, 0};   // close at once, with a reset
        setsockopt(peer.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    close(peer.fd);
    peer.open = false;
    changed_.notify_all();
}

}  // namespace testsupport

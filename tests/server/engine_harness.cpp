// An in-process LPD server for engine tests: loopback sockets whose events go to the engine.
#include "tests/server/engine_harness.h"

#include "server/connection_table.h"
#include "server/connections.h"
#include "server/engine.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace enginetest {

TestSocket::~TestSocket()
{
    if (!closed_)
        ::close(fd_);
}

// Peeking leaves the byte in place for the engine. The peek gives 1 for waiting data, 0 for an
// ended stream and -1 for nothing yet or an error; this method and PeerClosed each pick out one of
// these results.
bool TestSocket::BytesWaiting() const
{
    char byte;
    return !closed_ && ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

bool TestSocket::PeerClosed() const
{
    char byte;
    return !closed_ && ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// A result of 0 means either that nothing is waiting or that the peer has ended the stream;
// PeerClosed tells the two apart.
int TestSocket::Receive(void* buffer, int size)
{
    if (closed_)
        throw std::runtime_error("Error 10038 (socket not open) receiving");
    ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    // Kept before Close, whose own system call may overwrite errno.
    int error = errno;
    Close(WaitingBytes::Drop);
    throw std::runtime_error(std::string("receive failed: ") + std::strerror(error));
}

int TestSocket::Send(const void* buffer, int length)
{
    if (closed_)
        return 0;
    // MSG_NOSIGNAL makes a write to a gone peer fail with an error instead of ending the test
    // process by SIGPIPE. The count returned can be less than length.
    ssize_t n = ::send(fd_, buffer, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
        return static_cast<int>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK)
        return 0;
    int error = errno;
    Close(WaitingBytes::Drop);
    throw std::runtime_error(std::string("Error sending: ") + std::strerror(error));
}

void TestSocket::Close(WaitingBytes waiting)
{
    if (closed_)
        return;
    // The engine reads what is left while the socket is still open. ServerRead can close this same
    // socket from within, so closed_ is tested on each turn and once more below; otherwise the
    // descriptor would be closed twice.
    if (waiting == WaitingBytes::Deliver)
        while (!closed_ && BytesWaiting())
            ServerRead(*this);
    if (closed_)
        return;
    ::close(fd_);
    closed_ = true;
}

std::string TestSocket::PeerHostName()
{
    if (!peerName_.empty())
        return peerName_;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        throw std::runtime_error("Error getting the peer address");
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the lookup fail for an address without a name, which gives an empty string
    // rather than the address as text.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return "";
    return host;
}

// The engine's slots and counters are globals, so a new server starts by clearing them. The port
// stays 0 in the bind, which lets the system pick a free one, and getsockname then reads it back.
EngineServer::EngineServer(std::string peerName) : peerName_(std::move(peerName))
{
    ResetSlots();
    ActiveConnections = 0;
    ConnectionsServed = 0;
    ReadPending = false;
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error("listen failed");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

EngineServer::~EngineServer()
{
    // Destroying the sockets closes their descriptors directly, without a call into the engine.
    sockets_.clear();
    ::close(listener_);
}

void EngineServer::Accept()
{
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0)
        return;
    auto socket = std::make_unique<TestSocket>(fd, peerName_);
    TestSocket& s = *socket;
    // The list owns the socket through a pointer, so s stays valid when the vector grows. It is
    // listed before the engine sees it, so a connection refused at once is still dropped by Pump.
    sockets_.push_back(std::move(socket));

    AcceptConnection(s, {});
}

void EngineServer::Disconnect(TestSocket& socket)
{
    DisconnectConnection(socket);
}

// Runs one round: a single poll, then at most one read or disconnect for each open connection,
// then at most one accept. Returns false if nothing happened in time or poll failed.
bool EngineServer::Pump(std::chrono::milliseconds timeout)
{
    std::vector<pollfd> fds;
    fds.push_back({listener_, POLLIN, 0});
    std::vector<TestSocket*> open;
    for (auto& s : sockets_)
        if (!s->closed()) {
            // The listener holds entry 0, so open[i] belongs to fds[i + 1].
            fds.push_back({s->fd(), POLLIN, 0});
            open.push_back(s.get());
        }
    if (::poll(fds.data(), fds.size(), static_cast<int>(timeout.count())) <= 0)
        return false;
    // One read event for each connection with bytes, as the socket layer posts them.
    for (size_t i = 0; i < open.size(); ++i) {
        // Handling an earlier connection may have closed this one since the poll.
        if (fds[i + 1].revents == 0 || open[i]->closed())
            continue;
        // Bytes go before the end of the stream: a client that sends and closes at once has its
        // data read first, and the disconnect follows in a later round.
        if (open[i]->BytesWaiting())
            ServerRead(*open[i]);
        else if (open[i]->PeerClosed())
            Disconnect(*open[i]);
        else if (fds[i + 1].revents & (POLLERR | POLLHUP))
            Disconnect(*open[i]);
    }
    if (fds[0].revents & POLLIN)
        Accept();
    // Closed sockets leave the list.
    std::erase_if(sockets_, [](const std::unique_ptr<TestSocket>& s) { return s->closed(); });
    return true;
}

bool EngineServer::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before any pumping, so one that already holds returns true without
    // handling an event.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump(std::chrono::milliseconds(20));
    }
    return true;
}

int EngineServer::OpenConnections() const
{
    int n = 0;
    for (auto& s : sockets_)
        n += s->closed() ? 0 : 1;
    return n;
}

TestClient::TestClient(int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
}

TestClient::~TestClient()
{
    Close();
}

void TestClient::Send(const std::string& bytes)
{
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("client send failed");
}

// Gathers bytes until the time is up, the stream ends or an error occurs, and returns what it has.
// An answer that has arrived does not end the wait, so an open connection costs the full time.
std::string TestClient::Receive(std::chrono::milliseconds within)
{
    std::string got;
    auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        // The time left shrinks with each turn, so the limit covers the whole call. The cast drops
        // fractions: 0.6 ms left counts as 0 and ends the loop.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

std::string TestClient::ReceiveAll(std::chrono::milliseconds within)
{
    // Receive reads until the stream ends or the time is up; here the time is the longer one.
    return Receive(within);
}

// True only when the end of the stream is the next thing to read. Unread bytes make the peek
// return 1 and the result false, so a test takes the answer first.
bool TestClient::ClosedByPeer(std::chrono::milliseconds within)
{
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(within.count())) <= 0)
        return false;
    char byte;
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void TestClient::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Marks the descriptor as gone, so the destructor after an explicit Close does not close a
    // number the system may have given out again.
    fd_ = -1;
}

}  // namespace enginetest

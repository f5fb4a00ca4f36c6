// A plain TCP client on loopback for tests of servers.
#include "tests/support/loopback_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace testsupport {

namespace {

// How long one wait for room to send lasts before the patience is looked at again.
constexpr int kRoomWaitMs = 100;

}  // namespace

LoopbackClient::LoopbackClient(int port, int fromPort)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("LoopbackClient: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding has to come before connect. SO_REUSEADDR lets a test take the same source port again
    // while an earlier connection from it is still in TIME_WAIT.
    if (fromPort) {
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        address.sin_port = htons(static_cast<uint16_t>(fromPort));
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("LoopbackClient: cannot bind the source port");
    }
    // The structure that named the source now names the server: same loopback address, other port.
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("LoopbackClient: cannot connect");
}

LoopbackClient::~LoopbackClient() { close(fd_); }

bool LoopbackClient::Send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would
        // end the whole test program.
        ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string LoopbackClient::Receive(bool* closed, std::chrono::milliseconds within, std::size_t enough)
{
    std::string got;
    // Fixed once, so a server that trickles bytes cannot stretch the wait.
    auto deadline = std::chrono::steady_clock::now() + within;
    if (closed)
        *closed = false;
    while (got.size() < enough) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fd_, POLLIN, 0};
        // A time-out leaves 'closed' false, which tells a silent server from one that hung up.
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[4096];
        ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        // A receive error such as a reset counts as closed too, not only an orderly end.
        if (n <= 0) {
            if (closed)
                *closed = true;
            break;
        }
        // 'enough' ends the loop but does not trim: with enough = 1 and ten bytes waiting, all ten
        // are returned.
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

int LoopbackClient::SendNonBlocking(const std::string& bytes, std::chrono::milliseconds patience)
{
    SetNonBlocking(true);
    int blocked = 0;
    std::size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (sent < bytes.size()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            blocked = -1;
            break;
        }
        ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // Counts refused sends, not separate stalls: with no room for 250 ms, the tries at
            // about 0, 100 and 200 ms each add one, giving 3. Running out of patience gives -1
            // instead of the count.
            ++blocked;
            pollfd room{fd_, POLLOUT, 0};
            poll(&room, 1, kRoomWaitMs);
        } else if (!(n < 0 && errno == EINTR)) {
            blocked = -1;
            break;
        }
    }
    // Reached from every way out of the loop, because Send() relies on a blocking socket.
    SetNonBlocking(false);
    return blocked;
}

void LoopbackClient::SetNonBlocking(bool on)
{
    int flags = fcntl(fd_, F_GETFL);
    fcntl(fd_, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

}  // namespace testsupport

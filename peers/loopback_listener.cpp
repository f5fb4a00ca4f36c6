// A listening socket on loopback, its wake pipe and the thread of its loop.
#include "peers/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace lpdpeer {

// Runs a caller's poll loop on its own thread beside a loopback TCP socket. Stop sets a flag, then
// writes to a pipe the loop polls, so a blocked poll returns and sees it.
LoopbackListener::LoopbackListener(std::string owner) : owner_(std::move(owner))
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        // A throwing constructor never reaches the destructor, so the socket is closed here.
        if (listener_ >= 0)
            close(listener_);
        throw std::runtime_error(owner_ + ": socket or pipe failed");
    }
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

LoopbackListener::~LoopbackListener()
{
    // The loop must end before its descriptors close.
    Stop();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

void LoopbackListener::Listen(int backlog)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0; getsockname reads back the port the system chose.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, backlog) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(owner_ + ": cannot listen on loopback");
    port_ = ntohs(address.sin_port);
}

void LoopbackListener::Start(std::function<void()> loop)
{
    thread_ = std::thread(std::move(loop));
}

void LoopbackListener::Stop()
{
    stop_ = true;
    if (!thread_.joinable())
        return;
    Wake();
    thread_.join();
}

void LoopbackListener::Wake() const
{
    // A full pipe drops the byte harmlessly: it is already readable.
    [[maybe_unused]] ssize_t n = write(wake_[1], "x", 1);
}

void LoopbackListener::DrainWake() const
{
    char drain[64];
    // The read end is non-blocking, so an empty pipe returns -1 and ends this.
    while (read(wake_[0], drain, sizeof drain) > 0) {}
}

void SendAnswer(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of SIGPIPE.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
}

}  // namespace lpdpeer

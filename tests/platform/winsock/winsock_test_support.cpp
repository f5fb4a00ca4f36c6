// Helpers of the socket component tests: loop control, plain peers and the event recorder.
#include "tests/platform/winsock/winsock_test_support.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace sockettest {

// 'notify()' - delivers an event; a handler's exception is recorded instead of ending the run.
bool TestApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        Errors().push_back(error.what());
        return true;
    }
}

// 'Errors()' - messages of the exceptions caught so far.
std::vector<std::string>& TestApplication::Errors()
{
    static std::vector<std::string> errors;
    return errors;
}

// 'RunLoopUntil()' - processes events in small steps until the predicate holds.
bool RunLoopUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.elapsed() > timeout.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// 'RunLoopFor()' - processes events for the given time.
void RunLoopFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(time.count()), &loop, &QEventLoop::quit);
    loop.exec();
}

// 'RunNestedLoop()' - the same, called from inside a handler.
void RunNestedLoop(std::chrono::milliseconds time)
{
    RunLoopFor(time);
}

// 'PeerSocket' moves and closing.
PeerSocket::~PeerSocket()
{
    Close();
}

PeerSocket::PeerSocket(PeerSocket&& other) noexcept : fd_(other.fd_)
{
    other.fd_ = -1;
}

PeerSocket& PeerSocket::operator=(PeerSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// 'Connect()' - blocking connect to the loopback port.
PeerSocket PeerSocket::Connect(int port, const char* from)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
            bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
            ::close(fd);
            throw std::runtime_error("peer bind failed");
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        throw std::runtime_error("peer connect failed");
    }
    return PeerSocket(fd);
}

// 'Listen()' - a listening peer on a free loopback port.
PeerSocket PeerSocket::Listen()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0) {
        ::close(fd);
        throw std::runtime_error("peer listen failed");
    }
    return PeerSocket(fd);
}

// 'LocalPort()' - the port of this end.
int PeerSocket::LocalPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// 'PeerPort()' - the port of the other end.
int PeerSocket::PeerPort() const
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// 'Accept()' - the next connection of a listening peer.
PeerSocket PeerSocket::Accept(int timeoutMs) const
{
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) != 1)
        return PeerSocket();
    return PeerSocket(accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
}

// 'Write()' - all bytes, blocking.
void PeerSocket::Write(const std::string& bytes) const
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (count <= 0)
            throw std::runtime_error("peer write failed");
        done += static_cast<std::size_t>(count);
    }
}

// 'Read()' - what one read gives, waiting at most timeoutMs.
std::string PeerSocket::Read(int maxBytes, int timeoutMs) const
{
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) != 1)
        return "";
    std::string buffer(static_cast<std::size_t>(maxBytes), '\0');
    const ssize_t count = recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return buffer;
}

// 'ReadAll()' - count bytes, or fewer when the time runs out or the other side ends.
std::string PeerSocket::ReadAll(std::size_t count, int timeoutMs) const
{
    std::string all;
    while (all.size() < count) {
        const std::string part = Read(static_cast<int>(std::min<std::size_t>(count - all.size(), 65536)), timeoutMs);
        if (part.empty())
            break;
        all += part;
    }
    return all;
}

// 'AtEnd()' - the other side has closed (a read gives end of stream or a reset).
bool PeerSocket::AtEnd(int timeoutMs) const
{
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) != 1)
        return false;
    char byte = 0;
    return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// 'Reset()' - closes with a reset instead of an orderly end.
void PeerSocket::Reset()
{
    linger option{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof(option));
    Close();
}

// 'Close()' - closes the descriptor.
void PeerSocket::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// 'FreePort()' - binds port 0, notes the port, lets it go.
int FreePort()
{
    PeerSocket probe = PeerSocket::Listen();
    return probe.LocalPort();
}

// 'Bind()' - every event of the component goes into the list.
void Recorder::Bind(winsock::TCustomWinSocket& component)
{
    component.OnRead = [this](vcl::TObject*, winsock::TSocket* socket) {
        events.push_back("read");
        sockets.push_back(socket);
        if (auto callback = onRead)   // a copy: the callback may replace itself
            callback(socket);
    };
    component.OnWrite = [this](vcl::TObject*, winsock::TSocket* socket) {
        events.push_back("write");
        sockets.push_back(socket);
        if (auto callback = onWrite)   // a copy: the callback may replace itself
            callback(socket);
    };
    component.OnDisconnect = [this](vcl::TObject*, winsock::TSocket* socket) {
        events.push_back("disconnect");
        sockets.push_back(socket);
        if (auto callback = onDisconnect)   // a copy: the callback may replace itself
            callback(socket);
    };
    component.OnInfo = [this](vcl::TObject*, winsock::TSockInfo code, winsock::TSocket* socket) {
        events.push_back("info " + std::to_string(static_cast<int>(code)));
        sockets.push_back(socket);
    };
    if (auto* server = dynamic_cast<winsock::TServerSocket*>(&component)) {
        server->OnAccept = [this](vcl::TObject*, winsock::TSocket* socket) {
            events.push_back("accept");
            sockets.push_back(socket);
            if (auto callback = onAccept)   // a copy: the callback may replace itself
                callback(socket);
        };
    }
    if (auto* client = dynamic_cast<winsock::TClientSocket*>(&component)) {
        client->OnConnect = [this](vcl::TObject*, winsock::TSocket* socket) {
            events.push_back("connect " + std::to_string(socket->LastError()));
            sockets.push_back(socket);
            if (auto callback = onConnect)   // a copy: the callback may replace itself
                callback(socket);
        };
        client->OnTimeOut = [this](vcl::TObject*, winsock::TSocket* socket) {
            events.push_back("timeout");
            sockets.push_back(socket);
        };
    }
}

// 'Count()' - how often an event was recorded.
int Recorder::Count(const std::string& name) const
{
    return static_cast<int>(std::count(events.begin(), events.end(), name));
}

}  // namespace sockettest

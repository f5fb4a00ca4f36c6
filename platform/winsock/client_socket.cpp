// The client socket: one outgoing connection at a time, with the host lookup and its time-out,
// the set-up hook before the connect, and the connect event.
#include "platform/winsock/socket_impl.h"

#include <QObject>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>

namespace winsock {

namespace {

constexpr int kDefaultTimeOutSeconds = 30;
constexpr int kMillisecondsPerSecond = 1000;

// 'HostAnswer' - what the worker thread of a host lookup finds.
struct HostAnswer {
    int error = 0;
    in_addr address{};
};

// 'LookUpHost()' - the first IPv4 address of a host name (runs on the worker thread).
void LookUpHost(const std::string& host, HostAnswer& answer)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        answer.error = result != 0 ? WinSockErrorFromLookup(result) : WSAHOST_NOT_FOUND;
        return;
    }
    answer.address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
}

}  // namespace

struct TClientSocket::Impl {
    std::string host;
    int port = 0;
    int timeOut = kDefaultTimeOutSeconds;
    std::unique_ptr<TSocket> current;
    bool everCreated = false;
    detail::LookupControl* lookup = nullptr;   // the host lookup Open waits for
};

// 'TClientSocket()' - a component without a socket.
TClientSocket::TClientSocket() : impl_(std::make_unique<Impl>())
{
}

// '~TClientSocket()' - the current socket closed without any event; a lookup's wait ends.
TClientSocket::~TClientSocket()
{
    *alive_ = false;
    if (impl_->lookup != nullptr)
        impl_->lookup->Cancel();
    if (impl_->current)
        TSocket::Impl::Retire(std::move(impl_->current));
}

// 'Host()' / 'SetHost()' - the server's name or address.
std::string TClientSocket::Host() const
{
    return impl_->host;
}

void TClientSocket::SetHost(const std::string& host)
{
    impl_->host = host;
}

// 'Port()' / 'SetPort()' - the server's port.
int TClientSocket::Port() const
{
    return impl_->port;
}

void TClientSocket::SetPort(int port)
{
    impl_->port = port;
}

// 'TimeOut()' / 'SetTimeOut()' - seconds allowed for a host lookup.
int TClientSocket::TimeOut() const
{
    return impl_->timeOut;
}

void TClientSocket::SetTimeOut(int seconds)
{
    impl_->timeOut = seconds;
}

// 'Connected()' - a current socket with its connected flag set.
bool TClientSocket::Connected() const
{
    return impl_->current && impl_->current->Connected();
}

// 'Socket()' - the current socket.
TSocket* TClientSocket::Socket() const
{
    return impl_->current.get();
}

// 'Open()' - new socket, host lookup, set-up hook, non-blocking connect.
void TClientSocket::Open()
{
    if (Connected())
        throw ESockError(kErrOpening, WSAEISCONN);
    if (impl_->lookup != nullptr)
        throw ESockError(kErrOpening, WSAEINPROGRESS);

    // A new current socket; the one before goes without any event.
    if (impl_->current)
        TSocket::Impl::Retire(std::move(impl_->current));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw ESockError(kErrCreating, WinSockErrorFromErrno(errno));
    // Each element of a request goes out when it is handed over: without this a small send
    // behind another small one would wait for the peer's delayed acknowledgement (Nagle).
    const int noDelay = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    impl_->current.reset(new TSocket(this, fd, false));
    impl_->everCreated = true;
    TSocket* socket = impl_->current.get();
    TSocket::Impl& state = *socket->impl_;
    auto socketAlive = state.alive;
    auto component = alive_;
    auto gone = [&]() { return !*component || !*socketAlive || state.fd < 0; };

    // Resolve the host: a dotted address at once, a name on the worker thread.
    if (!state.Info(infoLookingUp) || gone())
        throw ESockError(kErrLookingUp, WSAEINTR);
    in_addr address{};
    if (inet_pton(AF_INET, impl_->host.c_str(), &address) != 1) {
        auto answer = std::make_shared<HostAnswer>();
        detail::LookupControl control;
        impl_->lookup = &control;
        const detail::LookupOutcome outcome = detail::RunLookup(
            [answer, host = impl_->host]() { LookUpHost(host, *answer); },
            impl_->timeOut * kMillisecondsPerSecond, &control);
        if (!*component)
            throw ESockError(kErrLookingUp, WSAEINTR);
        impl_->lookup = nullptr;
        if (outcome == detail::LookupOutcome::TimedOut) {
            // The time-out event, then the failed lookup's error.
            if (*socketAlive) {
                state.lastError = WSAETIMEDOUT;
                if (state.Info(infoTimeOut) && *component && *socketAlive)
                    state.Fire(OnTimeOut);
            }
            if (*socketAlive && *component)
                state.CloseNow(true);
            throw ESockError(kErrLookingUp, WSAETIMEDOUT);
        }
        if (outcome == detail::LookupOutcome::Cancelled || gone())
            throw ESockError(kErrLookingUp, WSAEINTR);
        if (answer->error != 0) {
            state.lastError = answer->error;
            state.CloseNow(true);
            throw ESockError(kErrLookingUp, answer->error);
        }
        address = answer->address;
    }

    // The program's set-up step for the new socket (a reserved local port, for example).
    if (OnSetup) {
        TSocketSetupEvent setup = OnSetup;
        {
            HandlerScope scope(&state);
            setup(socket);
        }
        if (gone())
            throw ESockError(kErrConnecting, WSAENOTSOCK);
    }

    // Start the connect; its outcome comes as the connect event.
    if (!state.Info(infoConnecting) || gone())
        throw ESockError(kErrConnecting, WSAENOTSOCK);
    if (impl_->port < 0 || impl_->port > 65535) {
        state.lastError = WSAEINVAL;
        state.CloseNow(true);
        throw ESockError(kErrConnecting, WSAEINVAL);
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = address;
    remote.sin_port = htons(static_cast<uint16_t>(impl_->port));
    if (connect(state.fd, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0) {
        const int error = errno;
        if (error == ECONNREFUSED) {
            // A refusal known at once still comes as the connect event, as WinSock reports it.
            state.pendingConnectError = error;
        } else if (error != EINPROGRESS && error != EINTR) {
            const int code = WinSockErrorFromErrno(error);
            state.lastError = code;
            state.CloseNow(true);
            throw ESockError(kErrConnecting, code);
        }
    }
    state.lastError = 0;
    state.connecting = true;
    state.UpdateNotifiers();
}

// 'Close()' - stops a lookup, closes the current socket.
void TClientSocket::Close(TCloseWaiting Waiting)
{
    if (!impl_->everCreated)
        throw ESockError(kErrClosing, WSAENOTSOCK);
    if (impl_->lookup != nullptr)
        impl_->lookup->Cancel();
    if (impl_->current)
        impl_->current->Close(Waiting);
}

// 'DoDisconnect()' - the disconnect event, now.
void TClientSocket::DoDisconnect(TSocket* Socket)
{
    if (Socket != nullptr && Socket->impl_->owner == this) {
        Socket->impl_->Fire(OnDisconnect);
        return;
    }
    if (OnDisconnect) {
        TSocketEvent event = OnDisconnect;
        event(this, Socket);
    }
}

// 'SocketClosed()' - the current socket stays until the next Open.
void TClientSocket::SocketClosed(TSocket*)
{
}

// 'ConnectNotified()' - the connect event.
void TClientSocket::ConnectNotified(TSocket* socket)
{
    socket->impl_->Fire(OnConnect);
}

}  // namespace winsock

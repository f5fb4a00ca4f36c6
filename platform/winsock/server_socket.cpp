// The listening server socket: listen on an address and port, accept connections while there is
// room for them, keep the list of accepted connections, close them all.
#include "platform/winsock/socket_impl.h"

#include <QObject>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace winsock {

namespace {

constexpr int kAcceptRetryMs = 100;   // pause of accepting after the process ran out of descriptors
constexpr const char* kAnyAddress = "0.0.0.0";

}  // namespace

struct TServerSocket::Impl {
    std::string address = kAnyAddress;
    int port = 0;
    std::string service;
    TClientOptions options = csoRead;
    int maxConnections = 0;
    std::unique_ptr<TSocket> listener;
    std::vector<std::unique_ptr<TSocket>> connections;
    QObject context;   // queued calls of the component die with it
    bool removalQueued = false;

    // 'UpdateAcceptance()' - accept notifications only while there is room in the list.
    void UpdateAcceptance()
    {
        if (!listener)
            return;
        const bool room = maxConnections <= 0 || static_cast<int>(connections.size()) < maxConnections;
        listener->impl_->acceptEnabled = room;
        listener->impl_->UpdateNotifiers();
    }

    // 'RemoveClosed()' - closed connections whose handlers have all ended leave the list.
    void RemoveClosed()
    {
        removalQueued = false;
        auto done = [](const std::unique_ptr<TSocket>& socket) {
            return socket->impl_->fd < 0 && socket->impl_->depth == 0;
        };
        connections.erase(std::remove_if(connections.begin(), connections.end(), done),
                          connections.end());
        UpdateAcceptance();
    }
};

// 'TServerSocket()' - a component without a listening socket.
TServerSocket::TServerSocket() : impl_(std::make_unique<Impl>())
{
}

// '~TServerSocket()' - every socket closed without any event.
TServerSocket::~TServerSocket()
{
    *alive_ = false;
    for (std::unique_ptr<TSocket>& socket : impl_->connections)
        TSocket::Impl::Retire(std::move(socket));
    impl_->connections.clear();
    if (impl_->listener)
        TSocket::Impl::Retire(std::move(impl_->listener));
}

// 'Address()' / 'SetAddress()' - the local address to listen on.
std::string TServerSocket::Address() const
{
    return impl_->address;
}

void TServerSocket::SetAddress(const std::string& address)
{
    impl_->address = address;
}

// 'Port()' - the port to listen on.
int TServerSocket::Port() const
{
    return impl_->port;
}

// 'SetPort()' - sets the port and looks up its service name.
void TServerSocket::SetPort(int port)
{
    impl_->port = port;
    impl_->service.clear();
    if (port > 0 && port <= 65535) {
        const servent* entry = getservbyport(htons(static_cast<uint16_t>(port)), "tcp");
        if (entry != nullptr && entry->s_name != nullptr)
            impl_->service = entry->s_name;
    }
}

// 'Service()' - the service name.
std::string TServerSocket::Service() const
{
    return impl_->service;
}

// 'SetService()' - a known service name sets the port; "" leaves the port.
void TServerSocket::SetService(const std::string& service)
{
    impl_->service = service;
    if (service.empty())
        return;
    const servent* entry = getservbyname(service.c_str(), "tcp");
    if (entry != nullptr)
        impl_->port = ntohs(static_cast<uint16_t>(entry->s_port));
}

// 'ClientOptions()' / 'SetClientOptions()' - notifications of accepted connections.
TClientOptions TServerSocket::ClientOptions() const
{
    return impl_->options;
}

void TServerSocket::SetClientOptions(TClientOptions options)
{
    impl_->options = options;
}

// 'MaxConnections()' / 'SetMaxConnections()' - accepted sockets allowed in the list.
int TServerSocket::MaxConnections() const
{
    return impl_->maxConnections;
}

void TServerSocket::SetMaxConnections(int count)
{
    impl_->maxConnections = count;
    impl_->UpdateAcceptance();
}

// 'Listen()' - create, bind, listen; the component keeps no socket when any step fails.
void TServerSocket::Listen(int Backlog)
{
    if (impl_->listener && impl_->listener->impl_->fd >= 0)
        throw ESockError(kErrListening, WSAEISCONN);
    if (impl_->listener)
        TSocket::Impl::Retire(std::move(impl_->listener));

    // Check the address and port.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    const std::string address = impl_->address.empty() ? kAnyAddress : impl_->address;
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1)
        throw ESockError(kErrBinding, WSAEADDRNOTAVAIL);
    if (impl_->port < 0 || impl_->port > 65535)
        throw ESockError(kErrBinding, WSAEINVAL);
    local.sin_port = htons(static_cast<uint16_t>(impl_->port));

    // Create the socket; a restarted server may take its port back at once, as on Windows.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw ESockError(kErrCreating, WinSockErrorFromErrno(errno));
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));

    // Bind and listen.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int code = WinSockErrorFromErrno(errno);
        ::close(fd);
        throw ESockError(kErrBinding, code);
    }
    if (listen(fd, Backlog) != 0) {
        const int code = WinSockErrorFromErrno(errno);
        ::close(fd);
        throw ESockError(kErrListening, code);
    }
    if (impl_->port == 0) {
        sockaddr_in bound{};
        socklen_t length = sizeof(bound);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
            impl_->port = ntohs(bound.sin_port);
    }

    // Accept notifications from now on.
    impl_->listener.reset(new TSocket(this, fd, true));
    impl_->UpdateAcceptance();
    impl_->listener->impl_->Info(infoListen);
}

// 'Close()' - the listening socket only.
void TServerSocket::Close()
{
    if (impl_->listener)
        impl_->listener->impl_->CloseNow(true);
}

// 'CloseAll()' - every connection, then the listening socket.
void TServerSocket::CloseAll(TCloseWaiting Waiting)
{
    auto component = alive_;
    std::vector<std::pair<TSocket*, std::shared_ptr<bool>>> sockets;
    for (const std::unique_ptr<TSocket>& socket : impl_->connections)
        sockets.emplace_back(socket.get(), socket->impl_->alive);
    for (auto& [socket, token] : sockets) {
        if (*token)
            socket->Close(Waiting);
        if (!*component)
            return;
    }
    Close();
}

// 'Active()' - listening.
bool TServerSocket::Active() const
{
    return impl_->listener && impl_->listener->impl_->fd >= 0;
}

// 'SocketHandle()' - the listening descriptor.
int TServerSocket::SocketHandle() const
{
    return impl_->listener ? impl_->listener->impl_->fd : -1;
}

// 'ConnectionCount()' - accepted sockets in the list.
int TServerSocket::ConnectionCount() const
{
    return static_cast<int>(impl_->connections.size());
}

// 'Connections()' - the i-th accepted socket; nullptr out of range.
TSocket* TServerSocket::Connections(int Index) const
{
    if (Index < 0 || Index >= ConnectionCount())
        return nullptr;
    return impl_->connections[static_cast<std::size_t>(Index)].get();
}

// 'SocketClosed()' - a closed connection leaves the list soon, from the message loop.
void TServerSocket::SocketClosed(TSocket* socket)
{
    if (impl_->listener && socket == impl_->listener.get())
        return;
    if (impl_->removalQueued)
        return;
    impl_->removalQueued = true;
    QTimer::singleShot(0, &impl_->context, [impl = impl_.get()]() { impl->RemoveClosed(); });
}

// 'AcceptNotified()' - accepts one waiting connection and reports it.
void TServerSocket::AcceptNotified(TSocket* listenSocket)
{
    TSocket::Impl& listener = *listenSocket->impl_;
    if (impl_->maxConnections > 0 && ConnectionCount() >= impl_->maxConnections) {
        impl_->UpdateAcceptance();
        return;
    }

    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&peer), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
            // Out of descriptors: the request stays in the backlog; try again a little later.
            listener.lastError = WinSockErrorFromErrno(error);
            listener.acceptEnabled = false;
            listener.UpdateNotifiers();
            QTimer::singleShot(kAcceptRetryMs, &impl_->context,
                               [impl = impl_.get()]() { impl->UpdateAcceptance(); });
        }
        return;
    }

    // The new connection joins the list; one write event follows when asked for.
    auto* socket = new TSocket(this, fd, false);
    TSocket::Impl& connection = *socket->impl_;
    connection.connected = true;
    connection.readEvents = (impl_->options & csoRead) != 0;
    connection.writeEvents = (impl_->options & csoWrite) != 0;
    connection.writeWanted = connection.writeEvents;
    impl_->connections.emplace_back(socket);
    impl_->UpdateAcceptance();
    connection.UpdateNotifiers();

    auto component = alive_;
    if (!connection.Info(infoAccept) || !*component)
        return;
    connection.Fire(OnAccept);
}

}  // namespace winsock

// One socket of the components: receive, send (gathered within a handler), close with or
// without the waiting bytes, the peer's name, and the WinSock rules of when read, write,
// connect and close events come.
#include "platform/winsock/socket_impl.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace winsock {

namespace {

constexpr int kMaxTextBytes = 255;           // ReceiveText takes at most this many bytes
constexpr int kPeerLookupTimeoutMs = 30000;  // a reverse lookup that takes longer finds no name
constexpr std::size_t kInboxSize = 64 * 1024; // bytes one read of the system may bring in
constexpr int kReadEventsPerRun = 32;         // read events in a row before the loop serves others
constexpr std::size_t kOutboxSize = 64 * 1024;  // bytes sent within a handler that are gathered

// 'IsRetryable()' - the errno of a call that only says "not now".
bool IsRetryable(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// 'PeerSockAddr()' - the peer's IPv4 address; false with errno set when it cannot be read.
bool PeerSockAddr(int fd, sockaddr_in& address)
{
    socklen_t length = sizeof(address);
    std::memset(&address, 0, sizeof(address));
    if (fd < 0) {
        errno = ENOTSOCK;
        return false;
    }
    return getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The inner state.

// 'Impl()' - a socket around an open descriptor; its notifiers start switched off.
TSocket::Impl::Impl(TSocket* selfSocket, TCustomWinSocket* ownerComponent, int handle, bool isListening)
    : self(selfSocket), owner(ownerComponent), fd(handle), listening(isListening)
{
    // Made switched off (a notifier made with its descriptor registers at once, and every
    // registration wakes the loop).
    readNotifier = new QSocketNotifier(QSocketNotifier::Read);
    readNotifier->setSocket(fd);
    QObject::connect(readNotifier, &QSocketNotifier::activated, [this, token = alive]() {
        ++readActivations;
        ReadReady();
        if (*token)
            --readActivations;
    });
    if (!listening) {
        writeNotifier = new QSocketNotifier(QSocketNotifier::Write);
        writeNotifier->setSocket(fd);
        QObject::connect(writeNotifier, &QSocketNotifier::activated, [this, token = alive]() {
            ++writeActivations;
            WriteReady();
            if (*token)
                --writeActivations;
        });
    }
    detail::RegisterSocket(this);
}

// '~Impl()' - closes the descriptor without any event.
TSocket::Impl::~Impl()
{
    *alive = false;
    CloseDescriptor();
    detail::UnregisterSocket(this);
}

// 'ReadNotificationWanted()' - WinSock: no new read event until the program has received, and
// no event at all while a handler of this socket runs (a modal box inside it must not see it
// again). Without read events the notifier still watches for the peer's close. While a run of
// read events goes on, the run itself decides when the next one comes.
bool TSocket::Impl::ReadNotificationWanted() const
{
    if (fd < 0 || detail::HoldCount() > 0)
        return false;
    if (listening)
        return acceptEnabled;
    return connected && readWanted && depth == 0 && delivering == 0 && !peerClosed;
}

// 'WriteNotificationWanted()' - the connect's end, a write event that is due, or gathered
// bytes that wait for the connection to take them (sent whatever else holds events back).
bool TSocket::Impl::WriteNotificationWanted() const
{
    if (fd < 0 || listening)
        return false;
    if (connected && Gathered() > 0)
        return true;
    return detail::HoldCount() == 0 && depth == 0 && (connecting || (connected && writeEvents && writeWanted));
}

// 'UpdateNotifiers()' - a notification may come only when the socket's state allows it. Every
// switch of a notifier wakes the loop, so one that is on while its event may not come stays on
// until it reports, and is switched off then (ReadReady, WriteReady).
void TSocket::Impl::UpdateNotifiers()
{
    if (fd < 0)
        return;
    const bool wantRead = ReadNotificationWanted();
    if (wantRead && readNotifier != nullptr && !readNotifier->isEnabled())
        readNotifier->setEnabled(true);
    if (writeNotifier != nullptr && !writeNotifier->isEnabled() && WriteNotificationWanted())
        writeNotifier->setEnabled(true);

    // Bytes already in the inbox make the system report nothing: their read event is queued.
    if (!listening && wantRead && Buffered() > 0 && !deliveryQueued) {
        deliveryQueued = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, token = alive]() {
                if (!*token)
                    return;
                deliveryQueued = false;
                if (fd >= 0 && detail::HoldCount() == 0)
                    DeliverReads();
            },
            Qt::QueuedConnection);
    }
}

// 'Available()' - bytes waiting: those in the inbox and those the system holds.
int TSocket::Impl::Available() const
{
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0)
        count = 0;
    return static_cast<int>(Buffered()) + count;
}

// 'FillInbox()' - one large read of the system, so that the program's small receives cost no
// system call each. The bytes not yet received move to the front first.
long TSocket::Impl::FillInbox()
{
    if (!inbox)
        inbox.reset(new char[kInboxSize]);
    if (inboxAt > 0) {
        std::memmove(inbox.get(), inbox.get() + inboxAt, Buffered());
        inboxEnd -= inboxAt;
        inboxAt = 0;
    }
    if (heldError != 0) {
        errno = heldError;
        heldError = 0;
        return -1;
    }
    if (inboxEnd == kInboxSize)
        return static_cast<long>(kInboxSize);
    const std::size_t room = kInboxSize - inboxEnd;
    const ssize_t count = recv(fd, inbox.get() + inboxEnd, room, MSG_DONTWAIT);
    systemDrained = count < static_cast<ssize_t>(room);
    if (count > 0)
        inboxEnd += static_cast<std::size_t>(count);
    if (count == 0 && sendError != 0) {
        // The reset that a send of gathered bytes met (and so took from the system) is what
        // the reading side would have seen.
        errno = sendError;
        return -1;
    }
    return static_cast<long>(count);
}

// 'ReadReady()' - readable: a connection to accept, bytes to read, or the peer's close.
void TSocket::Impl::ReadReady()
{
    // A notification that may not come now waits for the state to allow it (UpdateNotifiers
    // switches the notifier on again then).
    if (fd < 0)
        return;
    if (!ReadNotificationWanted()) {
        readNotifier->setEnabled(false);
        return;
    }
    if (listening) {
        if (owner != nullptr && acceptEnabled)
            owner->AcceptNotified(self);
        return;
    }
    DeliverReads();
}

// 'DeliverReads()' - one read event, and the next as soon as its handler has received, while
// bytes wait; after a bounded number in a row the loop serves the other sockets, the timers
// and the windows, and the rest follows on a later turn.
void TSocket::Impl::DeliverReads()
{
    if (!readWanted || depth > 0 || delivering > 0 || !connected || peerClosed)
        return;
    auto token = alive;
    {
        // The notifiers stay as they are for the run; its end (also by a handler that throws)
        // sets them again and queues the rest.
        ++delivering;
        struct RunEnd {
            TSocket::Impl* socket;
            std::shared_ptr<bool> token;
            ~RunEnd()
            {
                if (!*token)
                    return;
                --socket->delivering;
                socket->UpdateNotifiers();
            }
        } runEnd{this, token};

        // The system is read again only when the last read filled the inbox: bytes that come
        // later are reported by the notifier.
        systemDrained = false;
        for (int events = 0; events < kReadEventsPerRun; ++events) {
            if (Buffered() == 0) {
                if (systemDrained)
                    break;
                const long count = FillInbox();
                if (count < 0 && IsRetryable(errno))
                    break;
                if (count <= 0) {
                    // The peer closed its side (or reset the connection) and nothing is left.
                    lastError = count == 0 ? 0 : WinSockErrorFromErrno(errno);
                    peerClosed = true;
                    break;
                }
            }

            // Bytes are waiting: one read event, and no other until the program receives.
            readWanted = false;
            receivedInEvent = false;
            if (owner == nullptr || !readEvents)
                break;
            if (!Fire(owner->OnRead))
                return;
            if (fd < 0 || !readWanted || depth > 0 || detail::HoldCount() > 0 || owner == nullptr)
                break;
        }
    }
    if (!*token || fd < 0 || !peerClosed || owner == nullptr)
        return;
    if (owner->OnDisconnect)
        Fire(owner->OnDisconnect);
    else
        self->Close(TCloseWaiting::Deliver);
}

// 'WriteReady()' - writable: the end of a connect, room for gathered bytes, or room again
// after a blocked send.
void TSocket::Impl::WriteReady()
{
    if (fd < 0 || owner == nullptr)
        return;

    // Gathered bytes go first; the write event waits until they are all out.
    if (connected && Gathered() > 0) {
        SendGathered();
        if (Gathered() > 0)
            return;
    }
    if (!WriteNotificationWanted()) {
        writeNotifier->setEnabled(false);
        return;
    }
    if (connecting) {
        int error = pendingConnectError;
        pendingConnectError = -1;
        if (error < 0) {
            socklen_t length = sizeof(error);
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
        }
        connecting = false;
        lastError = WinSockErrorFromErrno(error);
        if (error == 0) {
            connected = true;
            writeWanted = true;   // the first write event follows a good connect
        }
        UpdateNotifiers();
        auto token = alive;
        if (error == 0 && !Info(infoConnected))
            return;
        if (*token && owner != nullptr)
            owner->ConnectNotified(self);
        return;
    }
    writeWanted = false;
    writeNotifier->setEnabled(false);   // the socket stays writable: no event until the next block
    Fire(owner->OnWrite);
}

// 'Gather()' - bytes into the room of the outbox, behind those that wait.
std::size_t TSocket::Impl::Gather(const char* bytes, std::size_t count)
{
    if (!outbox)
        outbox.reset(new char[kOutboxSize]);
    if (outboxAt > 0) {
        std::memmove(outbox.get(), outbox.get() + outboxAt, Gathered());
        outboxEnd -= outboxAt;
        outboxAt = 0;
    }
    const std::size_t taken = std::min(count, kOutboxSize - outboxEnd);
    std::memcpy(outbox.get() + outboxEnd, bytes, taken);
    outboxEnd += taken;
    if (taken > 0 && !gatheredListed) {
        gatheredListed = true;
        detail::ListGathered(this);
    }
    return taken;
}

// 'SendGathered()' - the gathered bytes to the system, as much as it takes now. A failure is
// kept for the program's next send or receive (the connection is gone; what was gathered with
// it), as the system tells a failure of bytes it had taken.
bool TSocket::Impl::SendGathered()
{
    if (Gathered() > 0 && fd >= 0) {
        int error = 0;
        outboxAt += detail::SendWhatFits(fd, outbox.get() + outboxAt, Gathered(), error);
        if (error != 0) {
            sendError = error;
            outboxAt = outboxEnd = 0;
            return false;
        }
    }
    if (Gathered() == 0) {
        outboxAt = outboxEnd = 0;
        if (gatheredListed) {
            gatheredListed = false;
            detail::UnlistGathered(this);
        }
    } else {
        UpdateNotifiers();   // the rest goes when the connection takes it
    }
    return true;
}

// 'Failed()' - a send or receive that failed: the socket is closed first, then the error
// raised with the message of the call ('kErrSending' or 'kErrReceiving').
void TSocket::Impl::Failed(const char* message, int error)
{
    const int code = WinSockErrorFromErrno(error);
    CloseNow(true, false);
    lastError = code;
    throw ESockError(message, code);
}

// 'Fire()' - runs a handler inside a scope that re-arms the socket afterwards.
bool TSocket::Impl::Fire(TSocketEvent event)
{
    auto token = alive;
    if (event && owner != nullptr) {
        TCustomWinSocket* sender = owner;
        HandlerScope scope(this);
        event(sender, self);
    }
    return *token;
}

// 'Info()' - one progress code through the component's OnInfo.
bool TSocket::Impl::Info(TSockInfo code)
{
    auto token = alive;
    if (owner != nullptr && owner->OnInfo) {
        TSockInfoEvent event = owner->OnInfo;
        TCustomWinSocket* sender = owner;
        HandlerScope scope(this);
        event(sender, code, self);
    }
    return *token;
}

// 'CloseDescriptor()' - notifiers off first, so the loop never watches a closed descriptor. A
// notifier whose own signal runs now is freed later; any other at once (a later freeing waits
// for the loop, and asking for it wakes the loop).
void TSocket::Impl::CloseDescriptor(bool sendGathered)
{
    for (auto [notifier, activations] : {std::pair{&readNotifier, readActivations}, std::pair{&writeNotifier, writeActivations}}) {
        if (*notifier != nullptr) {
            (*notifier)->setEnabled(false);
            if (activations > 0)
                (*notifier)->deleteLater();
            else
                delete *notifier;
            *notifier = nullptr;
        }
    }
    if (fd >= 0) {
        // Bytes the program has sent go out also after the close, as the system sends those it
        // has taken; what the connection cannot take now goes later.
        if (sendGathered && connected && Gathered() > 0 && SendGathered() && Gathered() > 0 &&
            QCoreApplication::instance() != nullptr)
            detail::Linger(fd, outbox.get() + outboxAt, Gathered());
        else
            ::close(fd);
    }
    fd = -1;
    connected = false;
    connecting = false;
    inbox.reset();   // bytes nobody received go with the connection
    inboxAt = inboxEnd = 0;
    heldError = 0;
    outbox.reset();
    outboxAt = outboxEnd = 0;
    if (gatheredListed) {
        gatheredListed = false;
        detail::UnlistGathered(this);
    }
}

// 'CloseNow()' - closes, reports it, and hands the socket back once no handler of it runs.
void TSocket::Impl::CloseNow(bool reportClosed, bool sendGathered)
{
    if (fd < 0)
        return;
    CloseDescriptor(sendGathered);
    auto token = alive;
    if (reportClosed)
        Info(infoClosed);
    if (*token && depth == 0)
        Released();
}

// 'Released()' - an orphan frees itself; otherwise the component takes the socket back.
void TSocket::Impl::Released()
{
    if (owner == nullptr)
        delete self;
    else
        owner->SocketClosed(self);
}

// 'Retire()' - the component lets go of a socket without any event.
void TSocket::Impl::Retire(std::unique_ptr<TSocket> socket)
{
    socket->impl_->owner = nullptr;
    socket->impl_->CloseDescriptor();
    if (socket->impl_->depth > 0)
        socket.release();   // an orphan: its last handler scope frees it
}

// 'HandlerScope()' - one more handler of the socket runs.
HandlerScope::HandlerScope(TSocket::Impl* socket) : socket_(socket), alive_(socket->alive)
{
    ++socket_->depth;
    socket_->UpdateNotifiers();
}

// '~HandlerScope()' - the handler ended (or threw): re-arm, or hand back a closed socket.
HandlerScope::~HandlerScope()
{
    if (!*alive_)
        return;
    --socket_->depth;
    if (socket_->fd < 0) {
        if (socket_->depth == 0)
            socket_->Released();
        return;
    }
    // What the handlers sent goes out now: the peer may be waiting for it.
    if (socket_->depth == 0 && socket_->Gathered() > 0)
        socket_->SendGathered();
    socket_->UpdateNotifiers();
}

// ---------------------------------------------------------------------------------------------
// TSocket.

// 'TSocket()' - a socket around a descriptor the component made.
TSocket::TSocket(TCustomWinSocket* owner, int handle, bool listening)
    : impl_(std::make_unique<Impl>(this, owner, handle, listening))
{
}

// '~TSocket()' - closes the descriptor without any event.
TSocket::~TSocket() = default;

// 'SocketHandle()' - the descriptor, -1 once closed.
int TSocket::SocketHandle() const
{
    return impl_->fd;
}

// 'Connected()' - the connected flag.
bool TSocket::Connected() const
{
    return impl_->connected;
}

// 'LastError()' - WinSock number of the last call or notification.
int TSocket::LastError() const
{
    return impl_->lastError;
}

// 'BytesSent()' - bytes taken by the last send.
int TSocket::BytesSent() const
{
    return impl_->bytesSent;
}

// 'BytesAvailable()' - bytes waiting.
int TSocket::BytesAvailable() const
{
    return impl_->Available();
}

// 'Receive()' - bytes from the inbox, which one read of the system fills when it is empty;
// lets the next read event come.
int TSocket::Receive(void* Buffer, int Size)
{
    if (impl_->fd < 0 || impl_->listening) {
        impl_->lastError = WSAENOTSOCK;
        throw ESockError(kErrReceiving, WSAENOTSOCK);
    }
    if (!impl_->Info(infoReceiving))
        throw ESockError(kErrReceiving, WSAENOTSOCK);
    if (impl_->fd < 0) {
        impl_->lastError = WSAENOTSOCK;
        throw ESockError(kErrReceiving, WSAENOTSOCK);
    }
    if (Size <= 0 || Buffer == nullptr) {
        impl_->lastError = 0;
        return 0;
    }

    // What the program sent before it looks for an answer goes out first.
    if (impl_->Gathered() > 0)
        impl_->SendGathered();

    // Served from the inbox; one read of the system tops it up when it holds too little.
    long count = 0;
    int error = 0;
    // (Within a run of read events, a system that the run's last read emptied is not asked.)
    const bool justRead = impl_->delivering > 0 && impl_->systemDrained;
    if (impl_->Buffered() < static_cast<std::size_t>(Size)) {
        if (justRead) {
            count = -1;
            error = EAGAIN;
        } else {
            count = impl_->FillInbox();
            error = errno;
        }
    }
    impl_->readWanted = true;
    if (impl_->Buffered() > 0) {
        if (count < 0 && !IsRetryable(error))
            impl_->heldError = error;   // reported once these bytes are received
        const std::size_t taken = std::min(impl_->Buffered(), static_cast<std::size_t>(Size));
        std::memcpy(Buffer, impl_->inbox.get() + impl_->inboxAt, taken);
        impl_->inboxAt += taken;
        impl_->lastError = 0;
        impl_->receivedInEvent = true;
        impl_->UpdateNotifiers();
        return static_cast<int>(taken);
    }
    if (count == 0) {
        impl_->lastError = 0;
        impl_->UpdateNotifiers();
        return 0;
    }
    if (IsRetryable(error)) {
        impl_->lastError = WSAEWOULDBLOCK;
        impl_->UpdateNotifiers();
        return 0;
    }

    impl_->Failed(kErrReceiving, error);
}

// 'ReceiveText()' - at most 255 waiting bytes.
std::string TSocket::ReceiveText()
{
    char buffer[kMaxTextBytes];
    const int count = Receive(buffer, kMaxTextBytes);
    return std::string(buffer, static_cast<std::size_t>(count));
}

// 'Send()' - a non-blocking send: the count taken, or 0 with WSAEWOULDBLOCK, after which a
// write event comes once the connection can take bytes again. Within a handler of the socket
// the bytes are gathered (up to 64 KB) and go to the system in one send at the handler's end,
// before a receive, before a close, before a nested loop waits and whenever the outbox is full;
// outside one they go at once.
int TSocket::Send(const void* Buffer, int Length)
{
    Impl& socket = *impl_;
    socket.bytesSent = 0;
    if (socket.fd < 0 || socket.listening) {
        socket.lastError = WSAENOTSOCK;
        socket.Info(infoNoSuchSocket);
        return 0;
    }
    if (!socket.Info(infoSending) || socket.fd < 0) {
        return 0;
    }
    if (Length <= 0 || Buffer == nullptr) {
        socket.lastError = 0;
        return 0;
    }
    // A send of gathered bytes that failed: its error now, as the system would give it.
    if (socket.sendError != 0)
        socket.Failed(kErrSending, socket.sendError);

    const char* bytes = static_cast<const char*>(Buffer);
    std::size_t length = static_cast<std::size_t>(Length);
    std::size_t taken = 0;
    if (socket.Gathered() > 0 && socket.Gathered() + length > kOutboxSize && !socket.SendGathered())
        socket.Failed(kErrSending, socket.sendError);
    if (socket.Gathered() > 0 || (socket.depth > 0 && length < kOutboxSize)) {
        // Gathered behind what waits; outside a handler sent at once.
        taken = socket.Gather(bytes, length);
        if (socket.depth == 0 && !socket.SendGathered())
            socket.Failed(kErrSending, socket.sendError);
    } else {
        // Straight to the system: a large send, or nothing gathered outside a handler.
        const ssize_t count = send(socket.fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && !IsRetryable(errno))
            socket.Failed(kErrSending, errno);
        taken = count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    if (taken == 0) {
        socket.lastError = WSAEWOULDBLOCK;
        socket.writeWanted = true;
        socket.UpdateNotifiers();
        return 0;
    }
    socket.lastError = 0;
    socket.bytesSent = static_cast<int>(taken);
    return static_cast<int>(taken);
}

// 'SendText()' - the text's bytes in one send.
int TSocket::SendText(const std::string& Text)
{
    return Send(Text.data(), static_cast<int>(Text.size()));
}

// 'Close()' - waiting bytes to the read handler first (or dropped), then close and report.
void TSocket::Close(TCloseWaiting Waiting)
{
    if (impl_->fd < 0)
        return;
    auto token = impl_->alive;
    if (Waiting == TCloseWaiting::Deliver && !impl_->listening) {
        // Read events go on while bytes wait and each event takes some of them. A read event
        // that throws still leaves the connection closed; its error goes on to the caller.
        try {
            while (impl_->fd >= 0 && impl_->owner != nullptr && impl_->owner->OnRead &&
                   impl_->Available() > 0) {
                impl_->receivedInEvent = false;
                if (!impl_->Fire(impl_->owner->OnRead))
                    return;
                if (!impl_->receivedInEvent)
                    break;
            }
        } catch (...) {
            if (*token)
                impl_->CloseNow(true);
            throw;
        }
        if (!*token || impl_->fd < 0)
            return;
    }
    impl_->CloseNow(true);
}

// 'PeerHostName()' - reverse lookup of the peer on a worker thread, once per connection: a slow
// name server costs each connection one wait, not one for every line that names the client.
// A name found lately for the same address serves without a lookup (a client that sends one
// job after the other costs one lookup in a while, not one per connection).
std::string TSocket::PeerHostName()
{
    sockaddr_in address{};
    if (!PeerSockAddr(impl_->fd, address)) {
        const int code = WinSockErrorFromErrno(errno);
        impl_->lastError = code;
        throw ESockError(kErrPeerName, code);
    }
    if (impl_->peerNameKnown)
        return impl_->peerName;
    std::string kept;
    if (detail::KeptPeerName(address.sin_addr.s_addr, kept)) {
        impl_->peerNameKnown = true;
        impl_->peerName = kept;
        return kept;
    }

    struct Answer {
        std::string name;
    };
    auto answer = std::make_shared<Answer>();
    auto token = impl_->alive;
    const detail::LookupOutcome outcome = detail::RunLookup(
        [answer, address]() {
            char host[NI_MAXHOST] = {};
            if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof(address), host,
                            sizeof(host), nullptr, 0, NI_NAMEREQD) == 0)
                answer->name = host;
        },
        kPeerLookupTimeoutMs, nullptr);
    const std::string name = outcome == detail::LookupOutcome::Finished ? answer->name : "";
    if (outcome != detail::LookupOutcome::Cancelled)
        detail::KeepPeerName(address.sin_addr.s_addr, name);   // a time-out too: the next waits no more
    if (*token) {
        impl_->peerNameKnown = true;   // a lookup that timed out is not asked again either
        impl_->peerName = name;
    }
    return name;
}

// 'PeerAddress()' - the peer's dotted address.
std::string TSocket::PeerAddress() const
{
    sockaddr_in address{};
    if (!PeerSockAddr(impl_->fd, address))
        return "";
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text)) == nullptr)
        return "";
    return text;
}

// 'Bind()' - the local end of a socket before its connect.
bool TSocket::Bind(const std::string& Address, int Port)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (impl_->fd < 0) {
        impl_->lastError = WSAENOTSOCK;
        return false;
    }
    if (Port < 0 || Port > 65535 ||
        inet_pton(AF_INET, Address.empty() ? "0.0.0.0" : Address.c_str(), &local.sin_addr) != 1) {
        impl_->lastError = WSAEINVAL;
        return false;
    }
    local.sin_port = htons(static_cast<uint16_t>(Port));
    if (bind(impl_->fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        impl_->lastError = WinSockErrorFromErrno(errno);
        return false;
    }
    impl_->lastError = 0;
    return true;
}

// 'Component()' - the owning component.
TCustomWinSocket* TSocket::Component() const
{
    return impl_->owner;
}

// ---------------------------------------------------------------------------------------------
// TCustomWinSocket.

// 'TCustomWinSocket()' - starts the stack.
TCustomWinSocket::TCustomWinSocket() : alive_(std::make_shared<bool>(true))
{
    detail::StartStack();
}

// '~TCustomWinSocket()' - ends the stack when this was its last component.
TCustomWinSocket::~TCustomWinSocket()
{
    *alive_ = false;
    detail::StopStack();
}

// 'StackDescription()' - the stack's own description.
std::string TCustomWinSocket::StackDescription() const
{
    return detail::StackDescriptionText();
}

// 'LocalHostName()' - this machine's host name.
std::string TCustomWinSocket::LocalHostName() const
{
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return "";
    return name;
}

// 'SocketClosed()' - a closed socket no handler uses any more; the components override it.
void TCustomWinSocket::SocketClosed(TSocket*)
{
}

// 'ConnectNotified()' - a connect ended; the client overrides it.
void TCustomWinSocket::ConnectNotified(TSocket*)
{
}

// 'AcceptNotified()' - a connection waits to be accepted; the server overrides it.
void TCustomWinSocket::AcceptNotified(TSocket*)
{
}

}  // namespace winsock

// Inner state of one socket of the components: its descriptor, its notifiers on the message
// loop and the WinSock rules of when an event may come. Private to platform/winsock.
#pragma once

#include "platform/winsock/sockets.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QEventLoop;

namespace winsock {

struct TSocket::Impl {
    Impl(TSocket* self, TCustomWinSocket* owner, int handle, bool listening);
    ~Impl();

    TSocket* self;
    TCustomWinSocket* owner;        // nullptr once the component is freed (an orphan)
    int fd;                         // -1 once closed
    bool listening;
    bool connected = false;
    bool connecting = false;        // a non-blocking connect is under way
    int pendingConnectError = -1;   // errno of a connect that failed at once
    bool readEvents = true;         // read events asked for
    bool writeEvents = true;        // write events asked for
    bool readWanted = true;         // the next waiting bytes give a read event (reset by a receive)
    bool writeWanted = false;       // a write event is due (after a connect or a blocked send)
    bool acceptEnabled = true;      // listening: the component has room for another connection
    bool peerClosed = false;        // the peer's close has been reported
    bool receivedInEvent = false;   // a receive took bytes since the last read event
    int lastError = 0;
    int bytesSent = 0;
    int depth = 0;                  // handlers of this socket on the stack
    int delivering = 0;             // a run of read events from the inbox is under way
    bool deliveryQueued = false;    // a call to deliver the inbox's bytes waits on the loop
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    QSocketNotifier* readNotifier = nullptr;
    QSocketNotifier* writeNotifier = nullptr;

    // The inbox: bytes taken from the system in one large read, handed out by Receive.
    std::unique_ptr<char[]> inbox;
    std::size_t inboxAt = 0;        // first byte not yet received
    std::size_t inboxEnd = 0;       // end of the bytes read
    int heldError = 0;              // errno of a read that failed behind bytes still in the inbox
    bool systemDrained = false;     // the last read of the system took all it held
    bool peerNameKnown = false;     // the reverse lookup of the peer has been made
    std::string peerName;           // its answer, kept for the connection's life

    // The outbox: bytes the program sent within a handler of the socket, gathered and handed to
    // the system in one send at the handler's end (or when they fill it).
    std::unique_ptr<char[]> outbox;
    std::size_t outboxAt = 0;       // first byte not yet sent
    std::size_t outboxEnd = 0;      // end of the bytes gathered
    int sendError = 0;              // errno of a send of gathered bytes that failed, told later
    bool gatheredListed = false;    // in the stack's list of sockets whose outbox holds bytes

    // Signals of the notifiers that run now: a notifier is freed later while its own runs.
    int readActivations = 0;
    int writeActivations = 0;

    // 'UpdateNotifiers()' - turns on each notifier whose event the socket's state allows (one
    // that is on while its event may not come is turned off only when it reports); a read
    // event that the inbox's bytes make due is queued on the loop.
    void UpdateNotifiers();
    // 'ReadNotificationWanted()' / 'WriteNotificationWanted()' - whether the state allows the
    // notifier's event now (for writing: also gathered bytes that wait for room).
    bool ReadNotificationWanted() const;
    bool WriteNotificationWanted() const;
    // 'Gathered()' - bytes in the outbox; 'SendGathered()' - one send of the system for them
    // (and more while it takes them all): false when it failed (sendError set, bytes dropped).
    std::size_t Gathered() const { return outboxEnd - outboxAt; }
    bool SendGathered();
    // 'Gather()' - copies bytes into the outbox's room: the number taken.
    std::size_t Gather(const char* bytes, std::size_t count);
    // 'Failed()' - a send or receive that failed: the socket closed, the error raised with the
    // call's message.
    [[noreturn]] void Failed(const char* message, int error);
    // 'ReadReady()' - the descriptor is readable: accept, read event or the peer's close.
    void ReadReady();
    // 'DeliverReads()' - read events while bytes wait and each handler receives, a bounded
    // number in a row; the peer's close when nothing is left.
    void DeliverReads();
    // 'Buffered()' - bytes in the inbox.
    std::size_t Buffered() const { return inboxEnd - inboxAt; }
    // 'FillInbox()' - one read of the system into the room behind the inbox's bytes: the bytes
    // read, 0 at the peer's end, -1 with errno set.
    long FillInbox();
    // 'WriteReady()' - the descriptor is writable: connect event or write event.
    void WriteReady();
    // 'Fire()' - runs an event handler of the socket; false when the socket is gone after it.
    bool Fire(TSocketEvent event);
    // 'Info()' - reports a progress code through OnInfo; false when the socket is gone after it.
    bool Info(TSockInfo code);
    // 'Available()' - bytes waiting on the descriptor.
    int Available() const;
    // 'CloseDescriptor()' - stops the notifiers and closes the descriptor, without any event;
    // bytes the program has sent still go out (unless the connection failed), as they do after
    // a WinSock close.
    void CloseDescriptor(bool sendGathered = true);
    // 'CloseNow()' - closes the descriptor, reports infoClosed when asked, hands the socket back.
    void CloseNow(bool reportClosed, bool sendGathered = true);
    // 'Released()' - no handler of the closed socket runs any more: the component may free it.
    void Released();
    // 'Retire()' - a socket leaves its component without any event: freed now, or by itself
    // when the last of its running handlers ends.
    static void Retire(std::unique_ptr<TSocket> socket);
};

// 'HandlerScope' - marks a handler of a socket as running for as long as it lives, also when
// the handler throws; at its end the notifiers are re-armed and a closed socket handed back.
class HandlerScope {
public:
    explicit HandlerScope(TSocket::Impl* socket);
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    TSocket::Impl* socket_;
    std::shared_ptr<bool> alive_;
};

namespace detail {

// 'StartStack()' / 'StopStack()' - WinSock's start with the first component, end with the last.
void StartStack();
void StopStack();
std::string StackDescriptionText();

// 'RegisterSocket()' / 'UnregisterSocket()' - the sockets whose notifiers a hold switches off.
void RegisterSocket(TSocket::Impl* socket);
void UnregisterSocket(TSocket::Impl* socket);

// 'HoldCount()' - lookups in progress; while above 0 no socket notification is delivered.
int HoldCount();

// 'ListGathered()' / 'UnlistGathered()' - the sockets whose outbox holds bytes; every one of
// them is sent before a nested loop waits and before the message loop waits ('SendAllGathered').
void ListGathered(TSocket::Impl* socket);
void UnlistGathered(TSocket::Impl* socket);
void SendAllGathered();

// 'SendWhatFits()' - sends the bytes while the connection takes them: the count sent, with
// 'error' 0 when all went or the connection takes no more now, else the errno of the failure.
std::size_t SendWhatFits(int fd, const char* bytes, std::size_t count, int& error);

// 'Linger()' - takes over the descriptor of a closed connection whose sent bytes have not all
// gone out: they go as the connection takes them, then the descriptor is closed.
void Linger(int fd, const char* bytes, std::size_t count);

// 'KeptPeerName()' / 'KeepPeerName()' - names of peer addresses that lookups found lately,
// used again for a short time by every connection from that address (10 s); tests forget them
// ('ForgetPeerNames()') or shorten the time ('SetPeerNameLife()').
bool KeptPeerName(std::uint32_t address, std::string& name);
void KeepPeerName(std::uint32_t address, const std::string& name);
void ForgetPeerNames();
void SetPeerNameLife(int milliseconds);

// 'NotificationHold' - holds back every socket's notifications while it lives.
class NotificationHold {
public:
    NotificationHold();
    ~NotificationHold();
    NotificationHold(const NotificationHold&) = delete;
    NotificationHold& operator=(const NotificationHold&) = delete;
};

// 'LookupControl' - lets the owner of a running lookup stop its wait.
struct LookupControl {
    QEventLoop* loop = nullptr;
    bool cancelled = false;
    void Cancel();
};

enum class LookupOutcome { Finished, TimedOut, Cancelled };

// 'RunLookup()' - runs work on a worker thread while a nested message loop runs, until the work
// has finished, timeoutMs have passed or the control cancels it. The work must only touch data
// it owns (shared pointers); it may go on running after a time-out. Workers are kept for later
// lookups; a new one starts only when all are busy.
LookupOutcome RunLookup(std::function<void()> work, int timeoutMs, LookupControl* control);

// 'SetLookupDelay()' - a pause every lookup makes on its worker thread before it asks the
// resolver (0 by default); lets tests make lookups that outlast timers and time-outs. It also
// forgets the names kept, so that the next lookup of every address asks the resolver.
void SetLookupDelay(int milliseconds);
int LookupDelay();

// 'LookupsAsked()' - lookups run so far; 'LookupWorkersStarted()' - threads started for them.
int LookupsAsked();
int LookupWorkersStarted();

}  // namespace detail

}  // namespace winsock

// The client's operations without a network and without a window: scripted connections and a
// recording view.
#include "tests/client/scripted_connection.h"

#include "client/server_text.h"
#include "platform/winsock/errors.h"
#include "tests/client/job_script.h"

#include <algorithm>

namespace clienttest {

namespace {

// Open adds the number of connections made before to this base, so the first socket has handle 100
// and the second 101, and no two connections of one connector share a handle.
constexpr int kFirstHandle = 100;        // handles of the scripted connections
constexpr std::size_t kTextBytes = 255;  // what ReceiveText takes at most

}  // namespace

// ---- The view ----

void RecordingView::AddMemoLine(const std::string& line)
{
    // The line goes to both lists, while the server's text goes to the memo alone. That keeps
    // ownLines free of anything the server sent.
    memo.Add(line);
    ownLines.push_back(line);
}

void RecordingView::ShowProgressText()
{
    progressText = true;
    if (onProgressText)
        onProgressText();
}

void RecordingView::AppendServerText(const std::string& Text)
{
    ::AppendServerText(memo, Text);
}

void RecordingView::ShowNotice(const std::string& text)
{
    // The notice is recorded before the callback runs, so a test that drives the connector while
    // the notice is up already finds it in notices.
    notices.push_back(text);
    if (whileNoticeOpen)
        whileNoticeOpen(text);
}

int RecordingView::Printed() const
{
    // Counting in ownLines rather than in the memo keeps the same words in a server's answer from
    // counting, and ClearMemo does not reset the number: it covers every job this view has shown.
    return static_cast<int>(std::count(ownLines.begin(), ownLines.end(), jobtest::kPrintedOk));
}

// ---- A connection ----

ScriptedSocket::ScriptedSocket(ScriptedConnector& owner, int handle, testsupport::LpdScript script)
    : server(std::move(script), owner.keepBytes), owner_(owner), handle_(handle)
{
}

const ScriptedSocket::HandedSend* ScriptedSocket::SendOf(std::uint64_t offset) const
{
    // The ranges are half-open and follow each other without gaps. After sends of 10 and 5 bytes
    // they are 0 to 10 and 10 to 15: offset 10 belongs to the second send, and 15 to none. The
    // pointer returned goes into the vector, so a later send can invalidate it.
    for (const HandedSend& send : sends)
        if (offset >= send.from && offset < send.to)
            return &send;
    return nullptr;
}

// 'ScriptedSocket::Take()' - bytes the socket took reach the server, whose answers arrive.
void ScriptedSocket::Take(const char* bytes, int length)
{
    if (!server.Open())
        return;
    server.Feed(std::string_view(bytes, static_cast<std::size_t>(length)),
                [this](const std::string& answer) { inbox += answer; });
}

int ScriptedSocket::Send(const void* Buffer, int Length)
{
    // A send on a closed socket returns 0 and leaves the reason in lastError; ReceiveText throws
    // in the same state.
    if (!open) {
        lastError = winsock::WSAENOTSOCK;
        owner_.Info(winsock::infoNoSuchSocket);
        return 0;
    }
    // The session's handler runs inside Info and may close this socket, hence the second look at
    // open before anything is handed over.
    owner_.Info(winsock::infoSending);
    if (!open)
        return 0;
    if (Length <= 0 || Buffer == nullptr) {
        lastError = 0;
        return 0;
    }
    // A server that reset the connection, or closed it and got a send already (its host
    // answered that with a reset), fails the send.
    if (server.record.serverReset || (server.record.serverClosed && sendsAfterServerClose > 0)) {
        CloseNow();
        lastError = winsock::WSAECONNRESET;
        throw winsock::ESockError(winsock::kErrSending, winsock::WSAECONNRESET);
    }
    // Only a send that finds no room asks for a write event. One that was cut short does not: with
    // room for 3, a send of 10 takes 3, and the caller must send again, and get 0, before a write
    // event can become due.
    if (room == 0) {
        lastError = winsock::WSAEWOULDBLOCK;
        writeWanted = true;
        return 0;
    }
    const int taken = room < 0 ? Length : static_cast<int>(std::min<long long>(room, Length));
    if (room > 0)
        room -= taken;
    // The record is made before Take, because Take may add the server's answers; answeredBefore
    // must count only what was sent before these bytes.
    sends.push_back({handed, handed + static_cast<std::uint64_t>(taken), server.record.answered.size()});
    handed += static_cast<std::uint64_t>(taken);
    // After an orderly close the first send still succeeds, though its bytes reach nobody, and the
    // next one meets the reset above.
    if (server.record.serverClosed)
        ++sendsAfterServerClose;
    else
        Take(static_cast<const char*>(Buffer), taken);
    lastError = 0;
    return taken;
}

int ScriptedSocket::SendText(const std::string& Text)
{
    return Send(Text.data(), static_cast<int>(Text.size()));
}

std::string ScriptedSocket::ReceiveText()
{
    if (!open) {
        lastError = winsock::WSAENOTSOCK;
        throw winsock::ESockError(winsock::kErrReceiving, winsock::WSAENOTSOCK);
    }
    owner_.Info(winsock::infoReceiving);
    if (!open) {
        lastError = winsock::WSAENOTSOCK;
        throw winsock::ESockError(winsock::kErrReceiving, winsock::WSAENOTSOCK);
    }
    // Arming comes before the look at the inbox, so a receive that finds nothing still lets a
    // later arrival raise a read event.
    readArmed = true;
    // Bytes that came before a reset are handed out first; the error is raised only once the inbox
    // is empty.
    if (inbox.empty()) {
        if (server.record.serverReset) {
            CloseNow();
            lastError = winsock::WSAECONNRESET;
            throw winsock::ESockError(winsock::kErrReceiving, winsock::WSAECONNRESET);
        }
        // An empty text has two meanings, told apart by lastError: 0 after the server's orderly
        // close, WSAEWOULDBLOCK when nothing has come yet.
        lastError = server.record.serverClosed ? 0 : winsock::WSAEWOULDBLOCK;
        return "";
    }
    // The rest stays for the next receive: 600 waiting bytes come as 255, 255 and 90.
    const std::size_t taken = std::min(inbox.size(), kTextBytes);
    std::string text = inbox.substr(0, taken);
    inbox.erase(0, taken);
    lastError = 0;
    receivedInEvent = true;
    return text;
}

void ScriptedSocket::Close(winsock::TCloseWaiting Waiting)
{
    if (!open)
        return;
    if (Waiting == winsock::TCloseWaiting::Deliver) {
        // Read events go on while bytes wait and each event takes some of them; one that
        // throws still leaves the connection closed.
        try {
            while (open && !inbox.empty()) {
                // The flag is cleared before each event and set by a successful ReceiveText.
                // Without this check a handler that takes nothing would keep the loop running for
                // ever.
                receivedInEvent = false;
                owner_.Read(*this);
                if (!receivedInEvent)
                    break;
            }
        } catch (...) {
            CloseNow();
            throw;
        }
        if (!open)
            return;
    }
    CloseNow();
}

// 'ScriptedSocket::CloseNow()' - the connection ends: waiting bytes go with it, the server sees
// the client's close, and the close is reported.
void ScriptedSocket::CloseNow()
{
    if (!open)
        return;
    // The state changes before the close is reported, so a handler that calls Close again from
    // infoClosed returns at once and the close is reported once.
    open = false;
    connected = false;
    inbox.clear();
    server.PeerClosed();
    owner_.Info(winsock::infoClosed);
}

void ScriptedSocket::Arrive(const std::string& bytes)
{
    if (!open)
        return;
    inbox += bytes;
    server.record.answered += bytes;
}

void ScriptedSocket::ServerCloses(bool reset)
{
    // The first close decides: a reset after an orderly close changes nothing. The client's socket
    // stays open until the client closes it or an operation on it fails.
    if (server.record.serverClosed)
        return;
    server.record.serverClosed = true;
    server.record.serverReset = reset;
}

// ---- The component ----

bool ScriptedConnector::Connected() const
{
    return current_ != nullptr && current_->connected;
}

void ScriptedConnector::Info(winsock::TSockInfo code)
{
    if (session_ != nullptr)
        session_->InfoEvent(code);
}

void ScriptedConnector::Read(ScriptedSocket& socket)
{
    session_->ReadEvent(socket);
}

void ScriptedConnector::Open(const std::string& Host, int Port, int TimeOutSeconds)
{
    if (Connected())
        throw winsock::ESockError(winsock::kErrOpening, winsock::WSAEISCONN);
    opened.push_back(Host + ":" + std::to_string(Port));
    timeOut = TimeOutSeconds;
    // Sockets are held by pointer and never removed, so a handler may open a new connection while
    // an event of the old one is still running, and the old reference stays valid.
    sockets_.push_back(std::make_unique<ScriptedSocket>(*this, kFirstHandle + static_cast<int>(sockets_.size()), script));
    current_ = sockets_.back().get();
    everCreated_ = true;
    ScriptedSocket& socket = *current_;
    socket.room = roomAtOpen;

    Info(winsock::infoLookingUp);
    switch (outcome) {
    case OpenOutcome::UnknownHost:
        socket.lastError = winsock::WSAHOST_NOT_FOUND;
        socket.Close(winsock::TCloseWaiting::Drop);
        throw winsock::ESockError(winsock::kErrLookingUp, winsock::WSAHOST_NOT_FOUND);
    case OpenOutcome::LookupTimesOut:
        // The time-out event, then the failed lookup's error.
        socket.lastError = winsock::WSAETIMEDOUT;
        Info(winsock::infoTimeOut);
        session_->TimeOutEvent(socket);
        socket.Close(winsock::TCloseWaiting::Drop);
        throw winsock::ESockError(winsock::kErrLookingUp, winsock::WSAETIMEDOUT);
    case OpenOutcome::Refused:
        Info(winsock::infoConnecting);
        // Open itself returns normally here; the refusal shows only when the connect event copies
        // connectError into lastError.
        socket.connectError = winsock::WSAECONNREFUSED;
        return;
    case OpenOutcome::Connects:
        Info(winsock::infoConnecting);
        socket.server.Begin();   // the server accepts
        return;
    }
}

void ScriptedConnector::Close()
{
    if (!everCreated_)
        throw winsock::ESockError(winsock::kErrClosing, winsock::WSAENOTSOCK);
    current_->Close(winsock::TCloseWaiting::Deliver);
}

void ScriptedConnector::DoDisconnect(LprSocket& Socket)
{
    session_->DisconnectEvent(Socket);
}

bool ScriptedConnector::Due(ScriptedEvent event) const
{
    const ScriptedSocket* s = current_;
    if (s == nullptr || !s->open)
        return false;
    switch (event) {
    case ScriptedEvent::Connect:
        return s->connectDue;
    case ScriptedEvent::Write:
        // Room of -1 means no limit and passes this test too; only exactly 0 holds the event back.
        return !s->connectDue && s->connected && s->writeWanted && s->room != 0;
    case ScriptedEvent::Read:
        return !s->connectDue && s->readArmed && !s->inbox.empty();
    case ScriptedEvent::Disconnect:
        return !s->connectDue && s->server.record.serverClosed && s->inbox.empty() && !s->disconnectDone;
    }
    return false;
}

bool ScriptedConnector::Deliver(ScriptedEvent event)
{
    if (!Due(event))
        return false;
    ScriptedSocket& s = *current_;
    try {
        switch (event) {
        case ScriptedEvent::Connect:
            s.connectDue = false;
            s.lastError = s.connectError;
            if (s.connectError == 0) {
                s.connected = true;
                s.writeWanted = true;   // the first write event follows a good connect
                Info(winsock::infoConnected);
            }
            session_->ConnectEvent(s);
            break;
        case ScriptedEvent::Write:
            // The flag is cleared before the handler runs, because a send inside it that blocks
            // sets it again; clearing it afterwards would lose the next write event. The same
            // holds for readArmed below.
            s.writeWanted = false;
            session_->WriteEvent(s);
            break;
        case ScriptedEvent::Read:
            s.readArmed = false;
            s.receivedInEvent = false;
            session_->ReadEvent(s);
            break;
        case ScriptedEvent::Disconnect:
            s.disconnectDone = true;
            s.lastError = s.server.record.serverReset ? winsock::WSAECONNRESET : 0;
            session_->DisconnectEvent(s);
            break;
        }
    } catch (const vcl::Exception& error) {
        // The event still counts as delivered when its handler raises an error, so Settle goes on
        // with the next one.
        errors.push_back(error.Message());
    }
    return true;
}

int ScriptedConnector::Settle(int limit)
{
    int delivered = 0;
    while (delivered < limit) {
        bool any = false;
        // The search starts again at Connect after each delivery, since a handler can make an
        // earlier kind due. The limit ends a script in which events keep causing one another.
        for (ScriptedEvent event : {ScriptedEvent::Connect, ScriptedEvent::Write, ScriptedEvent::Read, ScriptedEvent::Disconnect})
            if (Deliver(event)) {
                any = true;
                ++delivered;
                break;
            }
        if (!any)
            break;
    }
    return delivered;
}

}  // namespace clienttest

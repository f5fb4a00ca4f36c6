// The life of an LPD connection: accept, release of its slot, disconnect, the end after an
// error of the connection, and the idle time-out sweep.
#include "server/connections.h"

#include "server/connection_table.h"
#include "server/engine.h"
#include "server/engine_text.h"
#include "server/logs.h"
#include "server/settings.h"

#include <string_view>

namespace {

// The busy refusal: the text and its line end, without the terminating zero.
constexpr std::string_view kBusyReply = "Server is busy.\r\n";

// Status, trace and log lines.
constexpr char kAcceptTrace[] = "Received a accept event";
constexpr char kBusyTrace[] = "No accepting connection. Busy.";
constexpr char kDisconnectTrace[] = "Received a disconnect event";
constexpr char kAccepting[] = "Accepting connection.";
constexpr char kTimedOut[] = "Connection time out!";
constexpr char kTimedOutLine[] = "Conection time out! Socket killed.";
constexpr std::string_view kErrorEnd = ". Connection closed.";

LineText gLine;   // the trace or log line being built

// 'CountDown()' - one connection fewer is open.
void CountDown()
{
    ActiveConnections = static_cast<std::int16_t>(ActiveConnections - 1);
}

// 'RefuseBusy()' - "Server is busy." CR LF to a connection that gets no slot, then close.
void RefuseBusy(LpdSocket& socket)
{
    Trace(kBusyTrace);
    CountDown();
    try {
        socket.Send(kBusyReply.data(), static_cast<int>(kBusyReply.size()));
    } catch (const std::exception&) {
        // The peer is gone already; the close below is all that is left to do.
    }
    socket.Close(WaitingBytes::Drop);
}

// 'ErrorText()' - an error's message without a final full stop.
std::string_view ErrorText(const std::exception& error)
{
    std::string_view text = error.what();
    while (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return text;
}

}  // namespace

void ReleaseSlot(int slot)
{
    Slots[slot].ConnectionHandle = kFreeHandle;
    CountDown();
    CloseSpoolFiles(slot);
}

void EndAfterError(LpdSocket& socket, int handle, const std::exception& error)
{
    int slot = handle == kFreeHandle ? kNoSlot : FindSlotBySocket(handle);
    if (slot != kNoSlot)
        ReleaseSlot(slot);
    try {
        socket.Close(WaitingBytes::Drop);
    } catch (const std::exception&) {
    }
    gLine.Reset("Conn: ").Add(ConnectionsServed).Add(", ").Add(ErrorText(error)).Add(kErrorEnd);
    Trace(gLine.str());
    Log(gLine.str());
}

void AcceptConnection(LpdSocket& socket, const AcceptView& view)
{
    Trace(kAcceptTrace);
    ActiveConnections = static_cast<std::int16_t>(ActiveConnections + 1);
    if (ActiveConnections > kSlotCount) {
        RefuseBusy(socket);
        return;
    }

    // Until the connection holds a slot, an error of it (the peer reset it before the host
    // lookup) closes it and takes it out of the count again.
    int slot = kNoSlot;
    try {
        ConnectionsServed = ConnectionsServed + 1;
        SetStatus(kAccepting);
        if (view.connectionsServed)
            view.connectionsServed(ConnectionsServed);
        std::string host = socket.PeerHostName();
        if (view.lastClient)
            view.lastClient(host);
        slot = FindFreeSlot();
    } catch (const std::exception& error) {
        CountDown();
        EndAfterError(socket, kFreeHandle, error);
        return;
    }
    if (slot == kNoSlot) {
        RefuseBusy(socket);
        return;
    }
    Slots[slot].ConnectionHandle = socket.SocketHandle();
    Slots[slot].State = kAwaitCommand;
    PrepareSlot(slot);
    if (ReadPending)
        ServerRead(socket);
}

void DisconnectConnection(LpdSocket& socket)
{
    Trace(kDisconnectTrace);
    int handle = socket.SocketHandle();
    int slot = FindSlotBySocket(handle);
    try {
        socket.Close(slot == kNoSlot ? WaitingBytes::Drop : WaitingBytes::Deliver);
    } catch (const std::exception&) {
    }
    if (slot != kNoSlot && Slots[slot].ConnectionHandle == handle)
        ReleaseSlot(slot);
}

void ForgetConnections()
{
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (Slots[slot].ConnectionHandle != kFreeHandle)
            CloseSpoolFiles(slot);
    ResetSlots();
    ConnectionsServed = 0;
    ActiveConnections = 0;
}

void SweepIdleConnections(double now, const FindAccepted& accepted)
{
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        ConnectionSlot& s = Slots[slot];
        if (s.ConnectionHandle == kFreeHandle || IdleSeconds(now - s.LastActivity) <= TimeoutSeconds)
            continue;

        // Close the slot's connection; bytes still waiting may end it inside the close. A slot
        // whose socket the socket layer has already closed is released all the same, so that a
        // failed send cannot keep a slot busy until Restart.
        int handle = s.ConnectionHandle;
        if (LpdSocket* socket = accepted ? accepted(handle) : nullptr) {
            try {
                socket->Close(WaitingBytes::Deliver);
            } catch (const std::exception&) {
            }
        }
        if (s.ConnectionHandle == handle)
            ReleaseSlot(slot);
        SetStatus(kTimedOut);
        Log(kTimedOutLine);
    }
}

// The server's listening socket: its component's life from creation to release, its set-up and
// event wiring, and its accepted connections as the request engine sees them.
#include "server/listening.h"

#include "platform/vcl/sysutils.h"
#include "server/connection_table.h"
#include "server/connections.h"

namespace {

constexpr char kListenAddress[] = "0.0.0.0";   // every local interface
constexpr int kListenBacklog = 16;             // connection requests waiting to be accepted

}  // namespace

winsock::TServerSocket* CreateListener()
{
    return new winsock::TServerSocket();
}

void FreeListener(winsock::TServerSocket*& listener)
{
    delete listener;
    listener = nullptr;
}

void PrepareListener(winsock::TServerSocket* listener, std::int16_t port, const ListenerEvents& events)
{
    if (listener == nullptr)
        throw vcl::Exception("No socket component");
    listener->OnAccept = events.accept;
    listener->OnDisconnect = events.disconnect;
    listener->OnInfo = events.info;
    listener->OnRead = events.read;
    listener->OnWrite = events.write;
    listener->SetAddress(kListenAddress);
    listener->SetClientOptions(winsock::csoRead | winsock::csoWrite);
    listener->SetMaxConnections(kSlotCount);
    listener->SetService("");
    // The socket takes the port as WinSock does, as an unsigned 16-bit number, so a port above
    // 32767 (negative as a 16-bit setting) is the one the file names.
    listener->SetPort(static_cast<std::uint16_t>(port));
}

void OpenListener(winsock::TServerSocket& listener)
{
    listener.Listen(kListenBacklog);
}

void CloseListener(winsock::TServerSocket* const& listener)
{
    if (listener == nullptr)
        return;
    try {
        listener->CloseAll();
    } catch (const std::exception&) {
    }
    listener->Close();
}

void SweepAcceptedConnections(winsock::TServerSocket* const& listener, double now)
{
    SocketLink link(nullptr);
    SweepIdleConnections(now, [&listener, &link](int handle) -> LpdSocket* {
        for (int i = 0; listener != nullptr && i < listener->ConnectionCount(); ++i)
            if (listener->Connections(i)->SocketHandle() == handle) {
                link = SocketLink(listener->Connections(i));
                return &link;
            }
        return nullptr;
    });
}

void SocketLink::Close(WaitingBytes waiting)
{
    socket_->Close(waiting == WaitingBytes::Deliver ? winsock::TCloseWaiting::Deliver
                                                    : winsock::TCloseWaiting::Drop);
}

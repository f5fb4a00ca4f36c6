// The server's listening socket: the socket component created, set up on the server's port with
// its events bound to the window's handlers, opened, closed at Restart and freed; and its
// accepted connections as the request engine and the idle sweep see them.
#pragma once

#include "platform/winsock/sockets.h"
#include "server/lpd_socket.h"

#include <cstdint>
#include <string>

// 'ListenerEvents' - the handlers that the listening socket's events go to.
struct ListenerEvents {
    winsock::TSocketEvent accept;       // a connection was accepted
    winsock::TSocketEvent disconnect;   // the peer closed a connection
    winsock::TSockInfoEvent info;       // progress codes
    winsock::TSocketEvent read;         // bytes are waiting on a connection
    winsock::TSocketEvent write;        // a connection can send
};

// 'CreateListener()' - a new listening-socket component; raises when the socket layer cannot
// start.
winsock::TServerSocket* CreateListener();

// 'FreeListener()' - frees the component (its connections close without any event) and sets
// listener to nullptr.
void FreeListener(winsock::TServerSocket*& listener);

// 'PrepareListener()' - binds the events, then sets the component to listen on every local
// interface, to ask for read and write events of its connections, to hold at most five of them
// and to take the port. Raises when there is no component.
void PrepareListener(winsock::TServerSocket* listener, std::int16_t port, const ListenerEvents& events);

// 'OpenListener()' - starts listening, with a backlog of 16; raises when the port cannot be had.
void OpenListener(winsock::TServerSocket& listener);

// 'CloseListener()' - Restart's close: every accepted connection closed (bytes still waiting reach
// the read handler first), then the listening socket. A failure in a read event during the close
// does not stop it half-way. Nothing without a component. The component is read anew after the
// connections' close, which runs the read handler.
void CloseListener(winsock::TServerSocket* const& listener);

// 'SweepAcceptedConnections()' - the idle time-out sweep at time now (a date-time in days) over
// the component's accepted connections. The component is read at every look-up: a host lookup
// inside the sweep runs the message loop, where a Restart may replace it.
void SweepAcceptedConnections(winsock::TServerSocket* const& listener, double now);

// 'SocketLink' - an accepted connection of the socket layer as the request engine sees it.
class SocketLink : public LpdSocket {
public:
    explicit SocketLink(winsock::TSocket* socket) : socket_(socket) {}
    int SocketHandle() const override { return socket_->SocketHandle(); }
    int Receive(void* buffer, int size) override { return socket_->Receive(buffer, size); }
    int Send(const void* buffer, int length) override { return socket_->Send(buffer, length); }
    void Close(WaitingBytes waiting) override;
    std::string PeerHostName() override { return socket_->PeerHostName(); }

private:
    winsock::TSocket* socket_;
};

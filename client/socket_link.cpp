// The socket layer's client socket and its connections as the client's protocol sees them.
#include "client/socket_link.h"

// Maps the socket layer's sockets to two reused links, so the session can recognise the current
// socket by the address of current_. Any other socket, null included, goes to other_, which keeps
// its target only until the next such event.
LprSocket& ClientSocketLink::Link(winsock::TSocket* socket)
{
    if (socket != nullptr && socket == component_.Socket()) {
        current_.SetTarget(socket);
        return current_;
    }
    other_.SetTarget(socket);
    return other_;
}

LprSocket* ClientSocketLink::Current()
{
    winsock::TSocket* socket = component_.Socket();
    if (socket == nullptr)
        return nullptr;
    current_.SetTarget(socket);
    return &current_;
}

void ClientSocketLink::Open(const std::string& Host, int Port, int TimeOutSeconds)
{
    component_.SetHost(Host);
    component_.SetPort(Port);
    component_.SetTimeOut(TimeOutSeconds);
    component_.Open();
}

void ClientSocketLink::DoDisconnect(LprSocket& Socket)
{
    // The link's address, not its target, decides which TSocket is passed on.
    component_.DoDisconnect(&Socket == &current_ ? current_.Target() : other_.Target());
}

// The socket layer's client socket and its connections as the client's protocol sees them: the
// main window hands each socket event on through these links.
#pragma once

#include "client/lpr_socket.h"
#include "platform/winsock/sockets.h"

// 'SocketLink' - one TSocket of the socket layer as an LprSocket.
class SocketLink : public LprSocket {
public:
    explicit SocketLink(winsock::TSocket* socket = nullptr) : socket_(socket) {}

    // 'Target()' - the TSocket the link stands for.
    winsock::TSocket* Target() const { return socket_; }
    void SetTarget(winsock::TSocket* socket) { socket_ = socket; }

    int SocketHandle() const override { return socket_->SocketHandle(); }
    bool Connected() const override { return socket_->Connected(); }
    int LastError() const override { return socket_->LastError(); }
    int BytesAvailable() const override { return socket_->BytesAvailable(); }
    int Send(const void* Buffer, int Length) override { return socket_->Send(Buffer, Length); }
    int SendText(const std::string& Text) override { return socket_->SendText(Text); }
    std::string ReceiveText() override { return socket_->ReceiveText(); }
    void Close(winsock::TCloseWaiting Waiting) override { socket_->Close(Waiting); }

private:
    winsock::TSocket* socket_;
};

// 'ClientSocketLink' - a TClientSocket as the LprConnector of a session. The link of its
// current socket stays the same object for the socket's life, so the session tells the
// current socket from another by the link it is handed.
class ClientSocketLink : public LprConnector {
public:
    explicit ClientSocketLink(winsock::TClientSocket& component) : component_(component) {}

    // 'Link()' - the link of an event's socket.
    LprSocket& Link(winsock::TSocket* socket);

    bool Connected() const override { return component_.Connected(); }
    LprSocket* Current() override;
    void Open(const std::string& Host, int Port, int TimeOutSeconds) override;
    void Close() override { component_.Close(); }
    void DoDisconnect(LprSocket& Socket) override;

private:
    winsock::TClientSocket& component_;
    SocketLink current_;   // the component's current socket
    SocketLink other_;     // an event's socket that is not (or no longer) the current one
};

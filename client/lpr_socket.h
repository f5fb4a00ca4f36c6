// The connection of an operation as the client's protocol sees it: the socket layer's TSocket
// and TClientSocket, adapted by the main window; the tests and the fuzz target bring their own.
#pragma once

#include "platform/winsock/errors.h"
#include "platform/winsock/sockets.h"

#include <string>

// 'LprSocket' - what the operations and the print job need of one connection.
class LprSocket {
public:
    virtual ~LprSocket() = default;

    // 'SocketHandle()' - the connection's handle; -1 once the socket is closed.
    virtual int SocketHandle() const = 0;

    // 'Connected()' - set by a successful connect, cleared by Close.
    virtual bool Connected() const = 0;

    // 'LastError()' - the WinSock number of the last call or notification; 0 for success.
    virtual int LastError() const = 0;

    // 'BytesAvailable()' - bytes of the server waiting to be received; 0 on a closed socket.
    virtual int BytesAvailable() const = 0;

    // 'Send()' - one non-blocking send: the bytes taken, 0 with LastError WSAEWOULDBLOCK when
    // the send would block (a write event follows when the socket can take data again), 0 on
    // a closed socket. Any other failure closes the socket and raises winsock::ESockError.
    virtual int Send(const void* Buffer, int Length) = 0;

    // 'SendText()' - Send of the text's bytes.
    virtual int SendText(const std::string& Text) = 0;

    // 'ReceiveText()' - at most 255 waiting bytes ("" when nothing waits); raises
    // winsock::ESockError on a closed socket and when the receive fails (closing it first).
    // A receive lets the next read event come.
    virtual std::string ReceiveText() = 0;

    // 'Close()' - ends the connection. With Deliver, bytes still waiting first go to the read
    // event (LprSession::ReadEvent), again while each event takes some; with Drop they go with
    // the connection. No disconnect event follows; a closed socket is left as it is.
    virtual void Close(winsock::TCloseWaiting Waiting = winsock::TCloseWaiting::Deliver) = 0;
};

// 'LprConnector' - what the operations need of the client socket component ClientSocket1,
// which opens one connection at a time.
class LprConnector {
public:
    virtual ~LprConnector() = default;

    // 'Connected()' - a current socket exists and its connected flag is set.
    virtual bool Connected() const = 0;

    // 'Current()' - the socket Open created last; nullptr before the first.
    virtual LprSocket* Current() = 0;

    // 'Open()' - a new current socket to the host and port, with the time allowed for each host
    // lookup; the outcome comes later as the connect event. Raises winsock::ESockError when
    // already connected and when the socket, the lookup or the connect's start fails (a lookup
    // that outlasts the time fires the time-out event first).
    virtual void Open(const std::string& Host, int Port, int TimeOutSeconds) = 0;

    // 'Close()' - closes the current socket with Deliver; raises winsock::ESockError when no
    // socket was ever opened.
    virtual void Close() = 0;

    // 'DoDisconnect()' - fires the disconnect event for the socket at once.
    virtual void DoDisconnect(LprSocket& Socket) = 0;
};

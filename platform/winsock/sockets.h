// Socket components of the window programs: the listening server socket with its accepted
// connections, the connecting client socket, their events and progress codes. Every event is
// delivered on the program's one message loop, one handler at a time.
#pragma once

#include "platform/vcl/classes.h"
#include "platform/winsock/errors.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace winsock {

class TSocket;
class TCustomWinSocket;

// 'TSockInfo' - progress codes reported through OnInfo.
enum TSockInfo {
    infoInactive = 0,
    infoLookingUp = 1,
    infoConnecting = 2,
    infoConnected = 3,
    infoListen = 4,
    infoReceiving = 5,
    infoSending = 6,
    infoClosed = 7,
    infoTimeOut = 8,
    infoAccept = 9,
    infoNoSuchSocket = 10,
};

// 'TClientOption' - notifications asked for on accepted connections (close is always asked
// for). TClientOptions is a set of them: csoRead | csoWrite.
enum TClientOption : unsigned {
    csoRead = 1,
    csoWrite = 2,
};
using TClientOptions = unsigned;

// 'TCloseWaiting' - what Close does with bytes the peer sent that nobody has received yet.
enum class TCloseWaiting {
    Deliver,   // hand them to OnRead as read events first, then close
    Drop,      // close at once; no read event during or after the close
};

// Event types. Sender is the component (TServerSocket or TClientSocket).
using TSocketEvent = std::function<void(vcl::TObject* Sender, TSocket* Socket)>;
using TSockInfoEvent = std::function<void(vcl::TObject* Sender, TSockInfo icode, TSocket* Socket)>;
// Set-up hook of a client's new socket: runs inside Open after the host is resolved and before
// the connect starts (for example to bind a reserved local port with TSocket::Bind).
using TSocketSetupEvent = std::function<void(TSocket* Socket)>;

// 'TSocket' - one connection (accepted by a server socket, or opened by a client socket).
// The component owns it: an accepted connection leaves the server's list (and is freed) soon
// after it is closed, never while one of its handlers runs.
class TSocket {
public:
    ~TSocket();
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    // 'SocketHandle()' - the socket's handle while it is open, -1 once it is closed.
    int SocketHandle() const;

    // 'Connected()' - set when the connect succeeded (a client's connect event) or at accept;
    // cleared by Close.
    bool Connected() const;

    // 'LastError()' - the WinSock number of the last call or notification; 0 for success.
    int LastError() const;

    // 'BytesSent()' - the bytes the last Send or SendText handed over (0 when it would block).
    int BytesSent() const;

    // 'BytesAvailable()' - bytes waiting to be received; 0 on a closed socket.
    int BytesAvailable() const;

    // 'Receive()' - copies up to Size waiting bytes into Buffer (reports infoReceiving first).
    // 0 when nothing is waiting and when the peer has closed its side. Raises ESockError when
    // the socket is not open, and when the receive fails (then the socket is closed first).
    // A receive lets the next read event come (one read event at a time per socket).
    int Receive(void* Buffer, int Size);

    // 'ReceiveText()' - at most 255 waiting bytes as a text ("" when nothing is waiting);
    // errors as Receive.
    std::string ReceiveText();

    // 'Send()' - one non-blocking send of Length bytes (reports infoSending first). Returns the
    // bytes taken; 0 with LastError WSAEWOULDBLOCK when the send would block (a write event
    // follows when the socket can take data again); 0 on a closed socket. Any other failure
    // closes the socket and raises ESockError ("Error %d (%s) sending").
    int Send(const void* Buffer, int Length);

    // 'SendText()' - Send of the text's bytes.
    int SendText(const std::string& Text);

    // 'Close()' - ends the connection. With TCloseWaiting::Deliver, bytes still waiting are
    // first handed to OnRead as read events (while a read event takes some of them); with
    // Drop they go with the connection. Then the socket is closed, SocketHandle becomes -1,
    // the connected flag is cleared and infoClosed is reported through OnInfo. It fires no
    // OnDisconnect. On a socket that is already closed it does nothing.
    void Close(TCloseWaiting Waiting = TCloseWaiting::Deliver);

    // 'PeerHostName()' - the peer's host name by reverse lookup of its address; "" when none is
    // found or the lookup takes too long. The lookup runs on a worker thread while the message
    // loop runs; every socket's notifications are held back until it ends. Raises ESockError
    // when the peer's address cannot be read (the socket is closed or the peer reset it).
    std::string PeerHostName();

    // 'PeerAddress()' - the peer's IPv4 address in dotted form; "" when it cannot be read.
    std::string PeerAddress() const;

    // 'Bind()' - binds the socket's local end to an IPv4 address ("0.0.0.0" = any) and port,
    // before the connect; false with LastError set when the bind fails.
    bool Bind(const std::string& Address, int Port);

    // 'Component()' - the component the socket belongs to (nullptr once that is freed).
    TCustomWinSocket* Component() const;

    struct Impl;

private:
    friend class TCustomWinSocket;
    friend class TServerSocket;
    friend class TClientSocket;
    friend struct Impl;
    TSocket(TCustomWinSocket* owner, int handle, bool listening);
    std::unique_ptr<Impl> impl_;
};

// 'TCustomWinSocket' - what both components share: the WinSock stack, its facts and the
// events of their connections.
class TCustomWinSocket : public vcl::TObject {
public:
    // Starts WinSock on first use; raises ESockError when it cannot start (no message loop).
    TCustomWinSocket();
    ~TCustomWinSocket() override;
    TCustomWinSocket(const TCustomWinSocket&) = delete;
    TCustomWinSocket& operator=(const TCustomWinSocket&) = delete;

    // 'StackDescription()' - the description the WinSock stack reported at start.
    std::string StackDescription() const;

    // 'LocalHostName()' - the local host name; "" when it cannot be had.
    std::string LocalHostName() const;

    TSocketEvent OnRead;         // bytes are waiting (again only after a receive)
    TSocketEvent OnWrite;        // the socket can send (after a connect, after a blocked send)
    TSocketEvent OnDisconnect;   // the peer closed the connection (only for an open socket)
    TSockInfoEvent OnInfo;       // progress codes

protected:
    friend class TSocket;
    friend struct TSocket::Impl;
    // Hooks of the two components for their sockets' notifications.
    virtual void SocketClosed(TSocket* socket);
    virtual void ConnectNotified(TSocket* socket);
    virtual void AcceptNotified(TSocket* socket);
    std::shared_ptr<bool> alive_;   // false once the component is being freed
};

// 'TServerSocket' - the listening socket and the list of its accepted connections.
class TServerSocket : public TCustomWinSocket {
public:
    TServerSocket();
    // Closes every accepted connection and the listening socket without any event.
    ~TServerSocket() override;

    // 'Address' - the local IPv4 address to listen on; "0.0.0.0" (the default) = every
    // local interface.
    std::string Address() const;
    void SetAddress(const std::string& address);

    // 'Port' - the port number to listen on. Setting it also looks up the port's service name
    // into Service ("" when there is none). Port 0 lets the system choose; Listen then sets
    // Port to the chosen number.
    int Port() const;
    void SetPort(int port);

    // 'Service' - a service name; setting a known name sets Port; "" leaves Port as it is.
    std::string Service() const;
    void SetService(const std::string& service);

    // 'ClientOptions' - notifications asked for on accepted connections (default csoRead).
    TClientOptions ClientOptions() const;
    void SetClientOptions(TClientOptions options);

    // 'MaxConnections' - while this many accepted sockets are in the list, further requests
    // wait unaccepted in the backlog; 0 (the default) = no limit.
    int MaxConnections() const;
    void SetMaxConnections(int count);

    // 'Listen()' - creates the listening socket, binds it to Address and Port, asks for accept
    // and close notifications and listens with the given backlog; reports infoListen. Any
    // failure raises ESockError, and the component then has no listening socket.
    void Listen(int Backlog);

    // 'Close()' - closes the listening socket; nothing when it is closed already. Accepted
    // connections stay.
    void Close();

    // 'CloseAll()' - closes every accepted connection (each with Close(Waiting): bytes
    // waiting go to OnRead first by default; infoClosed for each, no OnDisconnect), then the
    // listening socket.
    void CloseAll(TCloseWaiting Waiting = TCloseWaiting::Deliver);

    // 'Active()' - true while the component listens.
    bool Active() const;

    // 'SocketHandle()' - the listening socket's handle, -1 when not listening.
    int SocketHandle() const;

    // 'ConnectionCount()' - accepted sockets in the list (open ones and closed ones that have
    // not left it yet); 'Connections(i)' - the i-th of them, 0 <= i < ConnectionCount.
    int ConnectionCount() const;
    TSocket* Connections(int Index) const;

    TSocketEvent OnAccept;   // a connection was accepted (Socket is the new connection)

    struct Impl;

protected:
    void SocketClosed(TSocket* socket) override;
    void AcceptNotified(TSocket* socket) override;

private:
    std::unique_ptr<Impl> impl_;
};

// 'TClientSocket' - one outgoing connection at a time.
class TClientSocket : public TCustomWinSocket {
public:
    TClientSocket();
    // Closes the current socket without any event.
    ~TClientSocket() override;

    // 'Host' - the server's name or dotted IPv4 address.
    std::string Host() const;
    void SetHost(const std::string& host);

    // 'Port' - the server's port number.
    int Port() const;
    void SetPort(int port);

    // 'TimeOut' - seconds allowed for each host lookup (default 30).
    int TimeOut() const;
    void SetTimeOut(int seconds);

    // 'Connected()' - true while a current socket exists and its connected flag is set.
    bool Connected() const;

    // 'Socket()' - the current socket (the one Open created last), nullptr before the first.
    TSocket* Socket() const;

    // 'Open()' - raises ESockError at once when already connected. Otherwise creates a new
    // current socket, resolves Host (infoLookingUp; a lookup that outlasts TimeOut fires
    // OnTimeOut and infoTimeOut and then raises ESockError), runs OnSetup, and starts a
    // non-blocking connect (infoConnecting). Failing to create the socket, resolve the host
    // or start the connect raises ESockError. The outcome arrives as OnConnect (LastError 0,
    // or for example 10061 when refused); the first OnWrite follows a successful connect.
    void Open();

    // 'Close()' - raises ESockError when no socket was ever created; otherwise stops a lookup
    // in progress and closes the current socket with TSocket::Close(Waiting).
    void Close(TCloseWaiting Waiting = TCloseWaiting::Deliver);

    // 'DoDisconnect()' - fires OnDisconnect for the socket at once.
    void DoDisconnect(TSocket* Socket);

    TSocketEvent OnConnect;       // the connect ended; Socket->LastError() tells how
    TSocketEvent OnTimeOut;       // a host lookup inside Open outlasted TimeOut
    TSocketSetupEvent OnSetup;    // the set-up hook of a new socket, before the connect

    struct Impl;

protected:
    void SocketClosed(TSocket* socket) override;
    void ConnectNotified(TSocket* socket) override;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace winsock

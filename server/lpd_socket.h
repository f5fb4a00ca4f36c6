// One accepted LPD connection as the request engine and job reception see it: the socket
// layer's TSocket, adapted by the main window; the fuzz target and the tests bring their own.
#pragma once

#include <string>

// 'WaitingBytes' - what Close does with bytes the client sent that nobody has received yet.
enum class WaitingBytes {
    Deliver,   // hand them to ServerRead as read events first (the socket layer's own Close)
    Drop,      // drop them with the connection: no read event during or after the close
};

// 'LpdSocket' - what the request engine needs of one accepted connection.
class LpdSocket {
public:
    virtual ~LpdSocket() = default;

    // 'SocketHandle()' - the connection's handle; -1 once the socket is closed.
    virtual int SocketHandle() const = 0;

    // 'Receive()' - copies up to size waiting bytes into buffer; 0 when nothing is waiting and
    // when the client has closed its side. Throws (an exception derived from std::exception)
    // when the socket is not open, and when the receive fails, after closing the socket.
    virtual int Receive(void* buffer, int size) = 0;

    // 'Send()' - hands bytes to the connection in one send. 0 on a closed socket; throws after
    // closing the socket on any failure but would-block.
    virtual int Send(const void* buffer, int length) = 0;

    // 'Close()' - ends the connection; nothing on a socket that is already closed. The engine
    // always closes with WaitingBytes::Drop (it frees the slot or begins the job's completion
    // first); the disconnect handler and the idle sweep close with WaitingBytes::Deliver.
    virtual void Close(WaitingBytes waiting) = 0;

    // 'PeerHostName()' - the client's host name by reverse lookup, "" when none is found. May
    // run the message loop; throws when the client's address cannot be read.
    virtual std::string PeerHostName() = 0;
};

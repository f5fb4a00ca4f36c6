// Whole protocol elements on a non-blocking connection: what the socket does not take of a
// command line, a subcommand line, a control file or an acknowledgement byte waits here, and
// goes out before anything else on the connection's next write event.
#pragma once

#include "client/lpr_socket.h"

#include <string>

// 'ElementSender' - the sends of one session's elements and the rest that still waits.
class ElementSender {
public:
    // 'SendElement()' - hands the element to the socket behind what still waits; the rest that
    // the socket does not take now waits. The number of bytes the socket took now.
    int SendElement(LprSocket& Socket, const void* Bytes, int Length);
    int SendElement(LprSocket& Socket, const std::string& Element);

    // 'ElementPending()' - whether bytes of an element still wait for the socket.
    bool ElementPending() const { return !PendingElement.empty(); }

    // 'SendPendingElement()' - offers what waits to the socket again (on a write event); the
    // number of bytes it took.
    int SendPendingElement(LprSocket& Socket);

    // 'DropPendingElement()' - forgets what waits (a new connection begins).
    void DropPendingElement() { PendingElement.clear(); }

    std::string PendingElement;   // bytes of elements the socket has not taken yet, in order
};

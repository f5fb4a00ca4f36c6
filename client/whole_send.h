// Whole protocol elements on a non-blocking connection: what the socket does not take of a
// command line, a subcommand line, a control file or an acknowledgement byte waits here, and
// goes out before anything else on the connection's next write event.
#pragma once

#include "platform/winsock/sockets.h"

#include <string>

// 'SendElement()' - hands the element to the socket behind what still waits; the rest that
// the socket does not take now waits. The number of bytes the socket took now.
int SendElement(winsock::TSocket* Socket, const void* Bytes, int Length);
int SendElement(winsock::TSocket* Socket, const std::string& Element);

// 'ElementPending()' - whether bytes of an element still wait for the socket.
bool ElementPending();

// 'SendPendingElement()' - offers what waits to the socket again (on a write event); the
// number of bytes it took.
int SendPendingElement(winsock::TSocket* Socket);

// 'DropPendingElement()' - forgets what waits (a new connection begins).
void DropPendingElement();

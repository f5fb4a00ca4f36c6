// The life of an LPD connection, from its accept to its end: the accept event, the release of
// its slot, the peer's disconnect, the end after an error of the connection, and the idle
// time-out sweep. The main window, the tests and the fuzz target all run these.
#pragma once

#include "server/lpd_socket.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

// 'AcceptView' - what the window shows of each accepted connection: the count of connections
// served (EConexiones) and the last client's host name (ELastclient). Either may be empty.
struct AcceptView {
    std::function<void(std::int32_t served)> connectionsServed;
    std::function<void(const std::string& host)> lastClient;
};

// 'AcceptConnection()' - the accept event: counts the connection, refuses it with "Server is
// busy." when five are open, looks up the client's name, gives it a free slot and replays a
// pending read. An error of the connection (its peer reset it before the lookup) ends it with
// a log line; nothing is thrown.
void AcceptConnection(LpdSocket& socket, const AcceptView& view);

// 'ReleaseSlot()' - the end of a connection that still holds its slot: the slot is freed, the
// count lowered once, and spool files that an unfinished job left open are closed (the files
// stay in the spool directory).
void ReleaseSlot(int slot);

// 'DisconnectConnection()' - the peer has closed its side: bytes still waiting reach the
// engine first, then the socket is closed and its slot released, once. A socket that holds no
// slot is closed without more.
void DisconnectConnection(LpdSocket& socket);

// 'EndAfterError()' - an error of one connection (a failed receive, send or host lookup) ends
// that connection: its slot, when it still holds one, is released, the socket closed and the
// error logged. handle is the connection's handle from before the error.
void EndAfterError(LpdSocket& socket, int handle, const std::exception& error);

// 'ForgetConnections()' - Restart's end of every connection, once their sockets are closed: the
// spool files that jobs in progress left open are closed (the files stay in the spool
// directory), every slot is freed and both counters start again from 0.
void ForgetConnections();

// 'FindAccepted' - the accepted connection whose handle is given, nullptr when none is; the
// connection stays valid until the next call.
using FindAccepted = std::function<LpdSocket*(int handle)>;

// 'SweepIdleConnections()' - the idle time-out sweep at time now (a date-time in days): every
// busy slot idle for longer than TimeoutSeconds has its connection closed (waiting bytes
// reach the engine first) and its slot released, with a status and a log line each.
void SweepIdleConnections(double now, const FindAccepted& accepted);

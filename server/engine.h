// LPD request engine: the read event of an accepted connection and the daemon commands.
// It works on the connection table and on LpdSocket, so it runs with or without a window.
#pragma once

#include "server/lpd_socket.h"

// 'ServerRead()' - one read event of a connection: finds its slot, receives up to 2000 bytes
// and runs the command or the job reception. Exceptions that end the event (a failed Send,
// PeerHostName or log write) pass to the caller, as they pass to the application's error box.
void ServerRead(LpdSocket& socket);

// LPD request engine: the read event of an accepted connection and the daemon commands.
// It works on the connection table and on LpdSocket, so it runs with or without a window.
#pragma once

#include "server/lpd_socket.h"

// 'ServerRead()' - one read event of a connection: finds its slot, receives up to 2000 bytes
// and runs the command or the job reception. An error of the connection that ends the event (a
// failed Send or PeerHostName) ends the connection with a log line; nothing is thrown.
void ServerRead(LpdSocket& socket);

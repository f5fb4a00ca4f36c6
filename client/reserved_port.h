// The client's source port: RFC 1179 asks clients to connect from a port in 721 to 731.
#pragma once

#include "platform/winsock/sockets.h"

constexpr int kFirstReservedPort = 721;
constexpr int kLastReservedPort = 731;

// 'BindReservedPort()' - the set-up step of every new socket of the client: binds its local end
// to the address "any" and the first free port of 721 to 731; when none can be had, the
// connect lets the system choose the port, without a message.
void BindReservedPort(winsock::TSocket* Socket);

// LPD job reception: the receive-job subcommands, the two spool files, job completion and the
// launcher start. Continues the request engine's read event for every state but AwaitCommand.
#pragma once

#include "server/lpd_socket.h"

#include <cstdint>
#include <string_view>

constexpr int kCountTextMax = 16;          // characters of a subcommand's byte count

// 'ContinueJob()' - the read event of a connection in AwaitSubcommand, ReceivingControlFile or
// ReceivingDataFile, after the frame has received ReadCount bytes into the slot's buffer.
void ContinueJob(LpdSocket& socket, int slot);

// 'ParseFileSize()' - the byte count of a collected subcommand line: the text from its second
// byte to the first blank, an optional sign and decimal digits (or "$" and hexadecimal digits).
// False for a line with no blank, an empty count, a count text of more than 16 characters, any
// other character, a value beyond 32 bits and a negative count.
bool ParseFileSize(const char* line, int length, std::int32_t& size);

// The bytes of RFC 1179 that the server and the client share, each named once here: the
// acknowledgement, the end of a file, the daemon command codes and the receive-job subcommand
// codes.
#pragma once

#include "shared/counted_text.h"
#include "shared/text_bytes.h"

constexpr unsigned char AckByte = 0x00;  // the positive acknowledgement of RFC 1179
constexpr char kFileEnd = 0x00;          // the byte a client sends after each file of a job

// RFC 1179 daemon command codes: the first byte of a command line.
constexpr char kPrintWaiting = 1;        // print any waiting jobs
constexpr char kReceiveJob = 2;          // receive a printer job
constexpr char kQueueStateShort = 3;     // send queue state (short)
constexpr char kQueueStateLong = 4;      // send queue state (long)
constexpr char kRemoveJobs = 5;          // remove jobs

// Receive-job subcommand codes: the first byte of a subcommand line.
constexpr char kReceiveControlFile = 2;
constexpr char kReceiveDataFile = 3;

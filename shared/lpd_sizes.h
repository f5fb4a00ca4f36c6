// Sizes and protocol bytes that the server and the client share, each named once here.
#pragma once

constexpr int kTextMax = 255;            // characters of a counted text: settings, names, an
                                         // answer row, a line of hosts.lpd or banner.txt
constexpr char kLf = '\n';               // ends a command line, a subcommand line, a line of a
                                         // control file and of hosts.lpd
constexpr unsigned char AckByte = 0x00;  // the positive acknowledgement of RFC 1179

// RFC 1179 daemon command codes: the first byte of a command line.
constexpr char kPrintWaiting = 1;        // print any waiting jobs
constexpr char kReceiveJob = 2;          // receive a printer job
constexpr char kQueueStateShort = 3;     // send queue state (short)
constexpr char kQueueStateLong = 4;      // send queue state (long)
constexpr char kRemoveJobs = 5;          // remove jobs

// Receive-job subcommand codes: the first byte of a subcommand line.
constexpr char kReceiveControlFile = 2;
constexpr char kReceiveDataFile = 3;

// Sizes and protocol bytes that the server's modules share, each named once here.
#pragma once

constexpr int kTextMax = 255;            // characters of a counted text: settings, names, an
                                         // answer row, a line of hosts.lpd or banner.txt
constexpr int kPathZSize = 301;          // bytes of a zero-terminated path for the file calls
constexpr int kSlotBufferSize = 2000;    // bytes of a slot's ReceiveBuffer and LineBuffer: the
                                         // most taken per read event, the most kept of a line
constexpr char kLf = '\n';               // ends a command line, a subcommand line and a line
                                         // of hosts.lpd
constexpr unsigned char AckByte = 0x00;  // the positive acknowledgement sent to clients

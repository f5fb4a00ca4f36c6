// Sizes and protocol bytes that the server and the client share, each named once here.
#pragma once

constexpr int kTextMax = 255;            // characters of a counted text: settings, names, an
                                         // answer row, a line of hosts.lpd or banner.txt
constexpr char kLf = '\n';               // ends a command line, a subcommand line, a line of a
                                         // control file and of hosts.lpd
constexpr unsigned char AckByte = 0x00;  // the positive acknowledgement of RFC 1179

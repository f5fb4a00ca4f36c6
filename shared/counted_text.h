// The counted text of the two window programs: settings values, names, log lines and answer
// rows hold at most this many characters.
#pragma once

constexpr int kTextMax = 255;   // characters of a counted text: settings, names, an answer row, a
                                // line of hosts.lpd or banner.txt

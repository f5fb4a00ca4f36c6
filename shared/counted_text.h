// The counted text of the programs: settings values, names, paths, log lines and answer rows
// hold at most this many characters.
#pragma once

constexpr int kTextMax = 255;   // characters of a counted text: settings, names, an answer row, a
                                // line of hosts.lpd or banner.txt, a launcher's words and log
                                // line, a name the file search takes, LINEPREP's path

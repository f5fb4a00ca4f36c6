// hosts.lpd: the list of client host names the server admits when the host check is on.
#pragma once

#include <string_view>

// 'HostListResult' - what the hosts.lpd file says of one host name.
enum class HostListResult {
    NoFile,       // the file does not exist
    Listed,       // a line equals the name exactly
    NotListed,    // no line does
    Unreadable,   // the file exists but cannot be opened or read
};

// 'FindHostInList()' - looks a host name up in a hosts.lpd file. A line ends at CR (an LF
// right after it belongs to the line end; an LF alone is an ordinary character), 0x1A ends the
// file, a line counts with its first 255 characters and letter case is exact.
HostListResult FindHostInList(std::string_view hostsPath, std::string_view host);

// 'HostAllowed()' - the server's host check: true when UseHostsLpd is off, or when hosts.lpd
// lists the host; with the check on, a missing or unreadable hosts.lpd admits nobody.
bool HostAllowed(std::string_view host);

// hosts.lpd: the list of client host names the server admits when the host check is on.
#include "server/hosts.h"

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "server/slot_sizes.h"
#include "server/settings.h"
#include "shared/text_bytes.h"

#include <cstring>

namespace {

constexpr int kReadBlock = 512;   // bytes read from the file at a time

// 'LineEquals()' - whether a collected line is exactly the host name.
bool LineEquals(const char* line, int length, std::string_view host) {
    return static_cast<size_t>(length) == host.size() &&
           std::memcmp(line, host.data(), host.size()) == 0;
}

}  // namespace

HostListResult FindHostInList(std::string_view hostsPath, std::string_view host) {
    char path[kPathZSize];
    if (hostsPath.size() >= sizeof path) return HostListResult::Unreadable;
    std::memcpy(path, hostsPath.data(), hostsPath.size());
    path[hostsPath.size()] = 0;
    if (!win::FileExists(path)) return HostListResult::NoFile;

    // A longer name can never equal a line of at most 255 characters.
    if (host.size() > static_cast<size_t>(kTextMax)) host = host.substr(0, kTextMax + 1);

    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return HostListResult::Unreadable;
    char block[kReadBlock];
    char line[kTextMax];
    int length = 0;
    bool lineOpen = false;   // bytes of a line (or its CR) have been read since the last end
    bool afterCr = false;    // the last byte was a CR, so an LF now belongs to that line end
    HostListResult result = HostListResult::NotListed;
    bool done = false;
    while (!done) {
        UINT got = _lread(file, block, kReadBlock);
        if (got == static_cast<UINT>(HFILE_ERROR)) { result = HostListResult::Unreadable; break; }
        if (got == 0) break;
        for (UINT i = 0; i < got && !done; ++i) {
            char c = block[i];
            if (c == kLf && afterCr) { afterCr = false; continue; }
            afterCr = false;
            if (c == kEndOfFile) { done = true; break; }
            if (c == kCr) {
                if (LineEquals(line, length, host)) { result = HostListResult::Listed; done = true; }
                length = 0;
                lineOpen = false;
                afterCr = true;
                continue;
            }
            lineOpen = true;
            if (length < kTextMax) line[length++] = c;
        }
    }
    // The last line of a file need not end in CR.
    if (result == HostListResult::NotListed && lineOpen && LineEquals(line, length, host))
        result = HostListResult::Listed;
    _lclose(file);
    return result;
}

bool HostAllowed(std::string_view host) {
    if (!UseHostsLpd) return true;
    // The check admits only the hosts the list names: no list, or one that cannot be read,
    // admits nobody (a missing file must not open the server to every host).
    return FindHostInList(HostsLpdPath, host) == HostListResult::Listed;
}

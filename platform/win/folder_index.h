// The case-blind lookup of a name in a host folder, for the path mapping. A large folder's names
// are kept (an index), so that a lookup costs the same in a folder of a thousand names as in one
// of ten thousand: a spool folder holds the files of many earlier jobs.
//
// The index is kept current through the system's change notifications (inotify) on the folders it
// holds: every creation, deletion and rename of an entry, by this process or by any other, is
// reported at the moment it is made, and the next lookup looks at each reported name. A folder
// of few names, a folder on a file system whose changes may come from elsewhere (a network share,
// a user-space file system) and every folder when the system gives no notifications are read
// at each lookup. For the platform's own code; safe from any thread.
#pragma once

#include <string>

namespace win {

// 'FindNameAnyCase()' - the name of an entry of the host folder ("" for the current directory)
// that equals 'name' when A to Z and a to z count as one; among several the smallest in byte
// order; "" when there is none or the folder cannot be read.
std::string FindNameAnyCase(const std::string& folder, const std::string& name);

}  // namespace win

// How the tests and the benchmarks start their peer programs: as from a shell, with SIGPIPE's
// default action, though the starting process itself ignores SIGPIPE.
#pragma once

#include <spawn.h>

namespace lpdpeer {

// 'InitShellSpawn()' - initialises the attributes so the child gets SIGPIPE's default action
// (an ignored SIGPIPE would be inherited: rlpr, for one, then loops forever on a closed
// socket), with the further POSIX_SPAWN_* flags given.
void InitShellSpawn(posix_spawnattr_t* attr, short moreFlags = 0);

}  // namespace lpdpeer

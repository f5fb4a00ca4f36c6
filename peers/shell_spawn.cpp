// Spawn attributes of a peer program started as from a shell.
#include "peers/shell_spawn.h"

#include <signal.h>

namespace lpdpeer {

void InitShellSpawn(posix_spawnattr_t* attr, short moreFlags)
{
    posix_spawnattr_init(attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(attr, &defaults);
    posix_spawnattr_setflags(attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | moreFlags));
}

}  // namespace lpdpeer

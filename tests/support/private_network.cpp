// A network of the test program's own: unshare(CLONE_NEWNET), then the loopback brought up.
#include "tests/support/private_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

constexpr char kLoopback[] = "lo";

// 'BringLoopbackUp()' - switches the namespace's loopback on; the error number, or 0.
int BringLoopbackUp()
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    ifreq request{};
    std::strncpy(request.ifr_name, kLoopback, IFNAMSIZ - 1);
    int error = 0;
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = errno;
    } else {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            error = errno;
    }
    close(fd);
    return error;
}

}  // namespace

bool EnterPrivateNetwork(std::string* whyNot)
{
    static int error = [] {
        if (unshare(CLONE_NEWNET) != 0)
            return errno;
        return BringLoopbackUp();
    }();
    if (error != 0 && whyNot)
        *whyNot = std::string("no network namespace of its own: ") + std::strerror(error);
    return error == 0;
}

}  // namespace testsupport

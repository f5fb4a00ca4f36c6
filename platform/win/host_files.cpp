// Host files as the platform's file calls see them: regular files only, opened without waiting.
#include "platform/win/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win {

namespace {

// 'Refuse()' - closes the descriptor (when there is one) and fails with errno.
int Refuse(int fd, int error)
{
    if (fd >= 0) close(fd);
    errno = error;
    return -1;
}

}  // namespace

// 'IsRegularFile()' - a stat that finds a regular file.
bool IsRegularFile(const std::string& hostPath)
{
    struct stat info;
    return !hostPath.empty() && stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// 'IsFileOrLink()' - an lstat that finds a regular file or a symbolic link.
bool IsFileOrLink(const std::string& hostPath)
{
    struct stat info;
    return !hostPath.empty() && lstat(hostPath.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode));
}

// 'OpenRegularFile()' - refuses what the caller saw, opens without waiting, looks again, then
// lets the file's reads and writes wait as usual.
int OpenRegularFile(const std::string& hostPath, int flags, mode_t mode, const struct stat* seen)
{
    // A name that is no regular file is not opened at all: opening a device can do things of
    // its own (a modem line, a tape), and a FIFO opened for writing waits for a reader.
    if (seen && !S_ISREG(seen->st_mode)) return Refuse(-1, EACCES);

    // The name may have become one since: the open itself never waits. ENXIO is a FIFO without
    // a reader, a socket or a device without its driver; EWOULDBLOCK a file that another program
    // holds a lease on (Windows' file locked by another program).
    int fd = open(hostPath.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return Refuse(-1, errno == ENXIO || errno == EWOULDBLOCK ? EACCES : errno);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Refuse(fd, EACCES);

    // A regular file: reads and writes as with a plain open (the status flags are the caller's;
    // the access mode and the creation flags among them do not count here).
    if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return Refuse(fd, errno);
    return fd;
}

// 'AboveDeviceHandles()' - a copy of the descriptor at kFirstFileHandle or above, the original
// closed.
int AboveDeviceHandles(int fd)
{
    if (fd < 0 || fd >= kFirstFileHandle) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFileHandle);
    close(fd);
    return moved;
}

}  // namespace win

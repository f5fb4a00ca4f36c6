// Files that several programs append whole lines to at the same time (the launchers' shared log).
#include "platform/win/append_file.h"

#include "platform/win/dos_errors.h"
#include "platform/win/host_files.h"
#include "platform/win/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win {

namespace {

// Permission bits of a new file.
constexpr mode_t kNewFileMode = 0644;

}  // namespace

int OpenAppendFile(std::string_view windowsPath, int& error)
{
    if (windowsPath.empty()) {
        int fd = dup(STDOUT_FILENO);
        if (fd < 0)
            error = DosErrorOf(errno, {});
        return fd;
    }
    std::string host = HostPath(windowsPath);
    if (host.empty()) {
        error = kPathNotFound;
        return -1;
    }
    // Windows' read-only attribute: a file without any write permission bit is refused.
    struct stat st;
    const bool exists = stat(host.c_str(), &st) == 0;
    if (exists && S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        error = kAccessDenied;
        return -1;
    }
    // Only a regular file, and without waiting: a FIFO would hold the open until a reader came.
    int fd = OpenRegularFile(host, O_WRONLY | O_APPEND | O_CREAT, kNewFileMode, exists ? &st : nullptr);
    if (fd < 0)   // with O_CREAT a missing entry is the folder
        error = errno == ENOENT ? kPathNotFound : DosErrorOf(errno, host);
    return fd;
}

bool AppendToFile(int handle, std::string_view bytes, int& error)
{
    // One write of the whole line with O_APPEND: the kernel puts it whole at the end.
    for (;;) {
        ssize_t n = write(handle, bytes.data(), bytes.size());
        if (n == static_cast<ssize_t>(bytes.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        error = n < 0 ? DosWriteErrorOf(errno) : kWriteFault;
        return false;
    }
}

bool CloseAppendFile(int handle, int& error)
{
    if (close(handle) != 0) {
        error = DosWriteErrorOf(errno);
        return false;
    }
    return true;
}

}  // namespace win

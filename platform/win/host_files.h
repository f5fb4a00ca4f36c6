// Host files as the platform's file calls see them: only a regular file is a file. A FIFO, a
// device, a socket or a directory is not (Windows and DOS programs cannot open such things as
// files), and no open waits for a reader, a writer or a device. For the platform's own code.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace win {

// DOS keeps handles 0 to 4 for its standard devices, so no file gets one of them (the programs
// take handle 0 as "no file open").
constexpr int kFirstFileHandle = 5;

// 'IsRegularFile()' - whether the host path names a regular file (a link is followed).
bool IsRegularFile(const std::string& hostPath);

// 'IsFileOrLink()' - whether the host path's own entry is a regular file or a symbolic link:
// the entries that a delete or a rename of a file may take.
bool IsFileOrLink(const std::string& hostPath);

// 'OpenRegularFile()' - open(2) of a host path with these flags (close-on-exec added) that never
// blocks and opens nothing but a regular file; the descriptor, or -1 with errno set: EACCES for
// a name that is no regular file (a FIFO, a device, a socket, a directory), also when it became
// one after the caller's look. 'seen' is what the caller's own stat of the path found just
// before (null: nothing was there).
int OpenRegularFile(const std::string& hostPath, int flags, mode_t mode, const struct stat* seen);

// 'AboveDeviceHandles()' - the descriptor, moved above the device handles when it is one of
// them (a process that started with some of its standard descriptors closed); -1 when that fails.
int AboveDeviceHandles(int fd);

}  // namespace win

// The DOS file services of a command-line tool: open, create, read, write, close, delete and
// rename, each giving 0 or the DOS error number.
//
// Paths are DOS paths, mapped onto the host like Windows paths (platform/win/paths.h). A file
// whose write permission bits are all off is read-only (DOS's attribute), also for root. Only a
// regular file is a file: a FIFO, a device, a socket or a directory gives access denied at once,
// and no service waits on one. Small
// writes may be collected in the service; a write that does not reach the disk fails at the
// latest at Close, with the error numbers of an unbuffered write.
#pragma once

#include "platform/win/dos_errors.h"

#include <cstddef>
#include <string>

namespace dos {

// DOS error numbers: those of the platform (platform/win/dos_errors.h).
using win::kAccessDenied;
using win::kFileNotFound;
using win::kGeneralFailure;
using win::kInvalidHandle;
using win::kNoError;
using win::kPathNotFound;
using win::kReadFault;
using win::kTooManyOpenFiles;
using win::kWriteFault;

using FileHandle = int;

// Access of an opened file.
enum class Access { Read, Write, ReadWrite };

// 'Open()' - opens an existing file.
int Open(const std::string& path, Access access, FileHandle& handle);
// 'Create()' - creates a file, or empties the one of that name, for reading and writing.
int Create(const std::string& path, FileHandle& handle);
// 'Read()' - reads up to 'count' bytes; 'done' holds how many (0 at the end of the file).
int Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done);
// 'Write()' - writes 'count' bytes; kWriteFault when not all of them reach the file.
int Write(FileHandle handle, const void* buffer, std::size_t count);
// 'Close()' - puts collected bytes on disk and closes the handle.
int Close(FileHandle handle);
// 'Delete()' - removes a file (not a read-only one).
int Delete(const std::string& path);
// 'Rename()' - gives a file a new name; fails when a file of that name exists.
int Rename(const std::string& fromPath, const std::string& toPath);
// 'SameFile()' - whether two paths name one existing file.
bool SameFile(const std::string& firstPath, const std::string& secondPath);

}  // namespace dos

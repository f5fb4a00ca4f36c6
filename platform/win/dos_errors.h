// DOS error numbers, as the file calls of DOS and Windows report them, and the one mapping of
// host errors onto them.
#pragma once

#include <string_view>

namespace win {

constexpr int kNoError = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kWriteFault = 29;      // fewer bytes written than asked (a full disk)
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;

// 'DosErrorOf()' - the DOS error number of a host error (errno) of a call that names a path
// (open, create, delete, rename, a look at the file): a missing entry is "file not found"
// when the host path's folder exists and "path not found" when it does not.
int DosErrorOf(int hostError, std::string_view hostPath);

// 'DosWriteErrorOf()' - the DOS error number of a failed write or close of an open handle:
// "invalid handle" for a handle that is not open, else "write fault".
int DosWriteErrorOf(int hostError);

}  // namespace win

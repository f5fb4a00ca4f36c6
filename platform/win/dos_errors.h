// DOS error numbers, as the file calls of DOS and Windows report them, and the one mapping of
// host errors onto them.
#pragma once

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

}  // namespace win

// Files that several programs append whole lines to at the same time (the launchers' shared log).
//
// Windows paths as in paths.h. A file whose write permission bits are all off counts as
// read-only, also for root, as with the other file calls; a name that is no regular file (a
// FIFO, a device, a directory) is refused at once with access denied. Errors are DOS error numbers
// (platform/win/dos_errors.h): a failed write or close is a write fault.
#pragma once

#include <string_view>

namespace win {

// 'OpenAppendFile()' - opens the file for appending, creating it when it does not exist; the
// empty path opens the standard output. The handle, or -1 with the error in 'error'.
int OpenAppendFile(std::string_view windowsPath, int& error);

// 'AppendToFile()' - writes the bytes whole at the file's end as it is at that moment,
// so that no other program's bytes land in between or are overwritten; false with 'error' set
// when they did not all land.
bool AppendToFile(int handle, std::string_view bytes, int& error);

// 'CloseAppendFile()' - closes the handle; false with 'error' set when that fails.
bool CloseAppendFile(int handle, int& error);

}  // namespace win

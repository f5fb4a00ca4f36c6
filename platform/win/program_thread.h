// The program thread behind WinExec: one thread of the platform that starts the programs asked
// for and reaps every program it started when that program ends.
#pragma once

namespace win {

// 'StartProgram()' - starts the file at path with the null-terminated argument and environment
// lists and returns at once: 0, or the error number of posix_spawn (EAGAIN when the system
// makes no further process). The start runs on the program thread; when that thread cannot be
// made (a process limit reached), on the caller's thread, and the thread is tried again at the
// next start. Every program started here is reaped after its end, without a thread of its own.
int StartProgram(const char* path, char* const* argv, char* const* envp);

}  // namespace win

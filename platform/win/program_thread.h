// The program thread behind WinExec: one thread of the platform that starts the programs asked
// for and reaps every program it started when that program ends.
#pragma once

namespace win {

// 'StartProgram()' - starts the file at path with the null-terminated argument and environment
// lists (the caller's signal mask goes with it) and returns as soon as the program's process
// exists: 0, or the error number of the start (EAGAIN when the system makes no further
// process). The start runs on the program thread, which waits for the load (win::StartProcess);
// when that thread cannot be made (a process limit reached), on the caller's thread, which then
// waits for the load itself and gets the loader's error too, and the thread is tried again at
// the next start. Every program started here is reaped after its end, without a thread of its
// own.
int StartProgram(const char* path, char* const* argv, char* const* envp);

}  // namespace win

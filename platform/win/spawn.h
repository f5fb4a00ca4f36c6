// The start of a program in two steps: the child process is made at once, and it loads the
// program in its own time while the starter goes on. WinExec's programs start on this.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace win {

// 'ProgramLoad' - a started child until it has loaded its program.
struct ProgramLoad {
    pid_t pid = -1;     // the child
};

// 'StartProcess()' - makes the child that loads the file at path with the null-terminated
// argument and environment lists, and returns as soon as the child exists: 0, or the error
// number when no child can be made (EAGAIN at a process limit). The child shares the caller's
// memory until it has loaded the program: the path, the lists and the start's own stack must
// stay as they are until AwaitLoad, and only one start may be under way at a time. Every
// signal must be blocked in the calling thread (no handler of the process may run in the
// child); the child gets the default handlers and the program the signal mask 'mask'.
int StartProcess(ProgramLoad& load, const char* path, char* const* argv, char* const* envp, const sigset_t& mask);

// 'AwaitLoad()' - waits until the child of StartProcess has loaded its program: 0, or the
// loader's error number (the child has ended then, and is reaped here).
int AwaitLoad(ProgramLoad& load);

}  // namespace win

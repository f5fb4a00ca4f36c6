// The start of a program in two steps. posix_spawn returns only once the child has loaded the
// new program (a few hundred microseconds of a job in the server, whose acknowledgement waits
// for the launcher's start). Here the child is made with the caller's memory and a stack kept
// for it, and the caller goes on as soon as the child exists. The system clears a word of that
// memory and wakes its waiters when the child lets go of the memory, by loading its program or
// by ending; a child that cannot load leaves the loader's error number beside it. No
// descriptor is needed, so a process without one left still starts programs.
#include "platform/win/spawn.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kLastSignal = 64;                      // signals 1 to 64, the real-time ones too
constexpr int kLibrarySignals[] = {32, 33};          // the C library's own: it keeps them
constexpr std::size_t kChildStackSize = 64 * 1024;   // the child's stack until it loads

// 'ChildSetup' - what the child needs, in memory it shares with the starter.
struct ChildSetup {
    const char* path;
    char* const* argv;
    char* const* envp;
    sigset_t mask;          // the program's signal mask
    int error;              // the loader's error number when the program cannot be loaded
};

// One start at a time: one stack and one setup.
alignas(16) char gChildStack[kChildStackSize];
ChildSetup gSetup;
int gHoldsMemory = 0;   // 1 while the child holds the memory; the system sets it to 0 and wakes

// 'WaitWhileHeld()' - sleeps until the system has set the word to 0 (no descriptor, no signal:
// the system's own wait on the word).
void WaitWhileHeld()
{
    while (__atomic_load_n(&gHoldsMemory, __ATOMIC_ACQUIRE) != 0)
        syscall(SYS_futex, &gHoldsMemory, FUTEX_WAIT, 1, nullptr, nullptr, 0);
}

// 'IsLibrarySignal()' - whether the C library keeps the signal for itself.
bool IsLibrarySignal(int signal)
{
    for (int own : kLibrarySignals)
        if (signal == own)
            return true;
    return false;
}

// 'ChildMain()' - the child until its program is loaded. It shares the process's memory, so no
// handler of the process may run in it: it starts with every signal blocked, gives each signal
// with a handler the default one (an ignored signal stays ignored, as a load keeps it), sets
// the program's mask and loads the program. When the program cannot be loaded its error number
// is left for the starter and the child ends. The starter has gone on meanwhile.
int ChildMain(void*)
{
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal <= kLastSignal; ++signal) {
        struct sigaction now {};
        if (IsLibrarySignal(signal) || sigaction(signal, nullptr, &now) != 0)
            continue;
        if (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)
            sigaction(signal, &standard, nullptr);
    }
    sigprocmask(SIG_SETMASK, &gSetup.mask, nullptr);
    execve(gSetup.path, gSetup.argv, gSetup.envp);
    gSetup.error = errno;
    _exit(127);
}

}  // namespace

namespace win {

int StartProcess(ProgramLoad& load, const char* path, char* const* argv, char* const* envp, const sigset_t& mask)
{
    gSetup = ChildSetup{path, argv, envp, mask, 0};
    __atomic_store_n(&gHoldsMemory, 1, __ATOMIC_RELEASE);
    pid_t pid = clone(ChildMain, gChildStack + kChildStackSize, CLONE_VM | CLONE_CHILD_CLEARTID | SIGCHLD, nullptr,
                      nullptr, nullptr, &gHoldsMemory);
    if (pid < 0) {
        const int error = errno;
        __atomic_store_n(&gHoldsMemory, 0, __ATOMIC_RELEASE);
        return error;
    }
    load = ProgramLoad{pid};
    return 0;
}

int AwaitLoad(ProgramLoad& load)
{
    WaitWhileHeld();
    const int error = __atomic_load_n(&gSetup.error, __ATOMIC_ACQUIRE);
    if (error == 0)
        return 0;
    // The program did not load: the child has ended; it is reaped here.
    while (waitpid(load.pid, nullptr, 0) < 0 && errno == EINTR) {}
    return error;
}

}  // namespace win

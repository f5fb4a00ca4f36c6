// The program thread: starts WinExec's programs with posix_spawn and reaps every one of them
// when it ends, with one poll over their process descriptors.
#include "platform/win/program_thread.h"

#include "platform/win/short_turns.h"

#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kNoDescriptor = -1;    // a started program the kernel gave no process descriptor
constexpr int kWaitForever = -1;     // poll's time-out: until something happens
// Time between two looks at the started programs without a process descriptor (the process
// had no descriptor left when it started them): their ends are asked for one by one.
constexpr int kUndescribedLookMs = 500;
constexpr std::size_t kWakeEntry = 0;   // the wake descriptor's place in the poll list

// 'StartedProgram' - a started program that has not been reaped yet.
struct StartedProgram {
    pid_t pid;
    int descriptor;   // its process descriptor, readable once it has ended; kNoDescriptor: none
};

// 'StartRequest' - what a caller of StartProgram hands to the thread.
struct StartRequest {
    const char* path;
    char* const* argv;
    char* const* envp;
};

// 'ProcessDescriptor()' - a descriptor that turns readable when the child has ended, or -1
// (the C library of the build does not declare pidfd_open for C++).
int ProcessDescriptor(pid_t child)
{
    return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
}

// 'ProgramThread' - the thread and what it keeps. A program started from the caller's thread
// begins on the caller's processor and keeps a window's thread off it while it loads (the
// system runs the new program there first); started from this thread, it begins on this
// thread's processor, and the caller only waits for the result. The thread is woken by the
// program it started, on that program's processor: it asks for short turns so that it takes
// the processor back at once. Between starts it sleeps in one poll over the wake descriptor
// and the process descriptors of every program it has started, and reaps each that has ended:
// no thread per program, and never a wait for any child, which would reap children that other
// code of the process owns.
class ProgramThread {
public:
    // 'Start()' - starts the program on the thread, or on the caller's thread without it.
    int Start(const StartRequest& request)
    {
        std::lock_guard<std::mutex> one(startLock_);   // one start at a time
        std::unique_lock<std::mutex> hold(lock_);
        if (!Running()) {
            ReapEnded(nullptr);
            return SpawnAndWatch(request);
        }
        request_ = request;
        pending_ = true;
        Wake();
        answered_.wait(hold, [this] { return !pending_; });
        return error_;
    }

private:
    // 'Running()' - whether the thread is there; makes it (and its wake descriptor) when it is
    // not. A thread or descriptor that cannot be made now is tried again at the next start.
    bool Running()
    {
        // A forked child of this process has none of its threads, and shares its wake descriptor.
        const pid_t self = getpid();
        if (owner_ != self) {
            if (wake_ != kNoDescriptor) close(wake_);
            wake_ = kNoDescriptor;
            running_ = false;
            owner_ = self;
        }
        if (running_) return true;
        if (wake_ == kNoDescriptor) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ == kNoDescriptor) return false;
        try {
            std::thread([this] { Serve(); }).detach();
        } catch (const std::exception&) {
            return false;   // no thread can be made now (a process limit, no memory)
        }
        running_ = true;
        return true;
    }

    // 'Wake()' - wakes the thread's poll.
    void Wake()
    {
        const std::uint64_t one = 1;
        // A full counter (never reached) means the thread is woken already.
        [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
    }

    // 'SpawnAndWatch()' - posix_spawn; a started program joins the watched ones.
    int SpawnAndWatch(const StartRequest& request)
    {
        pid_t child = 0;
        int error = posix_spawn(&child, request.path, nullptr, nullptr, request.argv, request.envp);
        if (error != 0) return error;
        // The child is not reaped before this, so its id cannot name another process yet.
        int descriptor = ProcessDescriptor(child);
        if (descriptor < 0) descriptor = kNoDescriptor;
        try {
            programs_.push_back(StartedProgram{child, descriptor});
        } catch (const std::exception&) {
            // No memory for one entry: the program still runs, and stays unreaped.
            if (descriptor != kNoDescriptor) close(descriptor);
        }
        return 0;
    }

    // 'ReapEnded()' - reaps the programs that have ended: with the list of the latest poll
    // (made from the programs as they are now), those whose descriptor it reports and those
    // without a descriptor; without one, every program. The others stay, in their order.
    void ReapEnded(const std::vector<pollfd>* polled)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < programs_.size(); ++i) {
            const StartedProgram program = programs_[i];
            const std::size_t entry = kWakeEntry + 1 + i;
            const bool look = polled == nullptr || program.descriptor == kNoDescriptor ||
                              (entry < polled->size() && (*polled)[entry].revents != 0);
            int status = 0;
            const pid_t reaped = look ? waitpid(program.pid, &status, WNOHANG) : 0;
            if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
                programs_[kept++] = program;
                continue;
            }
            // Reaped now, or no longer a child of this process.
            if (program.descriptor != kNoDescriptor) close(program.descriptor);
        }
        programs_.resize(kept);
    }

    // 'PollList()' - the wake descriptor, then one entry per started program, in their order;
    // the poll's time-out: a while when a program has no descriptor, else none.
    int PollList(std::vector<pollfd>& list) const
    {
        list.assign(1, pollfd{wake_, POLLIN, 0});
        bool undescribed = false;
        for (const StartedProgram& program : programs_) {
            list.push_back(pollfd{program.descriptor, POLLIN, 0});   // poll skips kNoDescriptor
            undescribed = undescribed || program.descriptor == kNoDescriptor;
        }
        return undescribed ? kUndescribedLookMs : kWaitForever;
    }

    // 'Serve()' - the thread's life: wait, reap what has ended, start what is asked for. Only
    // this thread changes the programs while it runs.
    void Serve()
    {
        win::AskShortTurns();
        std::vector<pollfd> polled;
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            const int timeout = PollList(polled);
            hold.unlock();
            while (poll(polled.data(), polled.size(), timeout) < 0 && errno == EINTR) {}
            hold.lock();
            std::uint64_t wakes = 0;
            [[maybe_unused]] ssize_t taken = read(wake_, &wakes, sizeof wakes);
            ReapEnded(&polled);
            if (!pending_) continue;
            error_ = SpawnAndWatch(request_);
            pending_ = false;
            answered_.notify_all();
        }
    }

    std::mutex startLock_;
    std::mutex lock_;                    // everything below
    std::condition_variable answered_;
    int wake_ = kNoDescriptor;           // eventfd a caller wakes the thread's poll with
    bool running_ = false;               // the thread is there (it lives as long as the program)
    pid_t owner_ = 0;                    // the process that running_ and wake_ belong to
    StartRequest request_{};
    bool pending_ = false;               // request_ waits for the thread
    int error_ = 0;                      // the result of the latest request
    std::vector<StartedProgram> programs_;
};

// 'Programs()' - the one program thread; never freed (it lives as long as the program).
ProgramThread& Programs()
{
    static ProgramThread* programs = new ProgramThread;
    return *programs;
}

}  // namespace

namespace win {

// 'StartProgram()' - posix_spawn on the program thread (or the caller's), the program watched.
int StartProgram(const char* path, char* const* argv, char* const* envp)
{
    return Programs().Start(StartRequest{path, argv, envp});
}

}  // namespace win

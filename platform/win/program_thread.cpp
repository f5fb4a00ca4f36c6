// The program thread: starts WinExec's programs (win::StartProcess) and reaps every one of them
// when it ends, with one poll over their process descriptors.
#include "platform/win/program_thread.h"

#include "platform/win/short_turns.h"
#include "platform/win/spawn.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kNoDescriptor = -1;    // a started program the kernel gave no process descriptor
constexpr int kWaitForever = -1;     // poll's time-out: until something happens
// Time between two looks at the started programs without a process descriptor (the process
// had no descriptor left when it started them): their ends are asked for one by one.
constexpr int kUndescribedLookMs = 500;
constexpr std::size_t kWakeEntry = 0;   // the wake descriptor's place in the poll list
constexpr char kProgramThreadName[] = "WinExec";   // names the thread's lines on standard error
constexpr auto kBusyAnswerWait = std::chrono::milliseconds(1);   // the most a caller waits busy
constexpr unsigned kLooksPerClockRead = 64;   // looks at the answer between two clock reads

// 'StartedProgram' - a started program that has not been reaped yet.
struct StartedProgram {
    pid_t pid;
    int descriptor;   // its process descriptor, readable once it has ended; kNoDescriptor: none
};

// 'StartRequest' - what a caller of StartProgram hands to the thread: the caller's texts, valid
// until its start is answered, and the caller's signal mask, which the program gets.
struct StartRequest {
    const char* path;
    char* const* argv;
    char* const* envp;
    sigset_t mask;
};

// 'OwnedRequest' - the thread's copy of a request, which the child reads until it has loaded
// its program (the caller has gone on by then).
struct OwnedRequest {
    std::string path;
    std::vector<std::string> texts[2];   // the arguments, then the environment
    std::vector<char*> lists[2];         // the same as null-terminated lists

    // 'Take()' - copies the request's texts.
    void Take(const StartRequest& request)
    {
        path = request.path;
        char* const* from[2] = {request.argv, request.envp};
        for (int i = 0; i < 2; ++i) {
            texts[i].clear();
            for (char* const* text = from[i]; *text; ++text) texts[i].emplace_back(*text);
            lists[i].clear();
            for (std::string& text : texts[i]) lists[i].push_back(text.data());
            lists[i].push_back(nullptr);
        }
    }
};

// 'AllSignalsBlocked' - every signal blocked in the calling thread for its life, the mask of
// before restored at its end.
class AllSignalsBlocked {
public:
    AllSignalsBlocked()
    {
        sigset_t every;
        sigfillset(&every);
        pthread_sigmask(SIG_BLOCK, &every, &before_);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

private:
    sigset_t before_;
};

// 'SpinPause()' - tells the processor that the thread waits busy, which leaves a processor that
// shares the core more of it (the program thread may be running there).
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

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
    // 'Start()' - starts the program on the thread, or on the caller's thread without it. On
    // the thread the caller goes on as soon as the program's process exists; without it, once
    // the program has loaded.
    int Start(const StartRequest& request)
    {
        std::lock_guard<std::mutex> one(startLock_);   // one start at a time
        std::unique_lock<std::mutex> hold(lock_);
        if (!Running()) {
            ReapEnded(nullptr);
            AllSignalsBlocked quiet;   // no handler of the process may run in the child
            win::ProgramLoad load;
            int error = win::StartProcess(load, request.path, request.argv, request.envp, request.mask);
            if (error == 0) error = win::AwaitLoad(load);
            if (error == 0) Watch(load.pid);
            return error;
        }
        request_ = request;
        pending_ = true;
        answeredNow_.store(false, std::memory_order_relaxed);
        hold.unlock();
        Wake();   // with the lock free: a thread woken into a held lock would sleep again at once
        if (AwaitAnswerBusy()) return error_;   // written before the answer was marked
        hold.lock();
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

    // 'AwaitAnswerBusy()' - waits for the thread's answer with the processor kept busy, for a
    // while: whether the answer came. The answer comes within a fraction of a millisecond, and a
    // caller that slept would leave its processor idle just when the system places the new
    // process, which it puts on an idle processor; the woken caller (the window's thread, which
    // holds back the job's acknowledgement) then waited behind it. With one processor there is
    // nothing to win. The clock is read every few looks only.
    bool AwaitAnswerBusy() const
    {
        // Read once: the C library reads a system file for it.
        static const bool severalProcessors = std::thread::hardware_concurrency() >= 2;
        if (!severalProcessors) return false;
        const auto giveUp = std::chrono::steady_clock::now() + kBusyAnswerWait;
        for (unsigned looks = 1;; ++looks) {
            if (answeredNow_.load(std::memory_order_acquire)) return true;
            if (looks % kLooksPerClockRead == 0 && std::chrono::steady_clock::now() >= giveUp) return false;
            SpinPause();
        }
    }

    // 'Wake()' - wakes the thread's poll.
    void Wake()
    {
        const std::uint64_t one = 1;
        // A full counter (never reached) means the thread is woken already.
        [[maybe_unused]] ssize_t written = write(wake_, &one, sizeof one);
    }

    // 'Watch()' - a started program joins the watched ones.
    void Watch(pid_t child)
    {
        // The child is not reaped before this, so its id cannot name another process yet.
        int descriptor = ProcessDescriptor(child);
        if (descriptor < 0) descriptor = kNoDescriptor;
        try {
            programs_.push_back(StartedProgram{child, descriptor});
        } catch (const std::exception&) {
            // No memory for one entry: the program still runs, and stays unreaped.
            if (descriptor != kNoDescriptor) close(descriptor);
        }
    }

    // 'StartAsked()' - the start of the request: the caller is answered as soon as the child
    // exists (or cannot be made), then the thread waits until the child has loaded its program,
    // which then joins the watched ones. Every signal is blocked on this thread.
    void StartAsked(std::unique_lock<std::mutex>& hold)
    {
        win::ProgramLoad load;
        try {
            owned_.Take(request_);
            error_ = win::StartProcess(load, owned_.path.c_str(), owned_.lists[0].data(), owned_.lists[1].data(),
                                       request_.mask);
        } catch (const std::exception&) {
            error_ = ENOMEM;   // no memory for the copy: the start fails as one without memory does
        }
        pending_ = false;
        answeredNow_.store(true, std::memory_order_release);
        answered_.notify_all();
        if (error_ != 0) return;
        hold.unlock();
        const int loadError = win::AwaitLoad(load);
        hold.lock();
        if (loadError == 0) {
            Watch(load.pid);
            return;
        }
        // Its caller was told it started: the checks before the start leave few such cases (a
        // script whose interpreter is missing, a program for another machine).
        std::fprintf(stderr, "%s: %s could not be loaded (%s)\n", kProgramThreadName, owned_.path.c_str(),
                     std::strerror(loadError));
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
        AllSignalsBlocked quiet;   // for its whole life: no handler runs here, nor in its children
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
            if (pending_) StartAsked(hold);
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
    std::atomic<bool> answeredNow_{false};   // the latest request is answered (for the busy wait)
    OwnedRequest owned_;                 // the texts of the start under way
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

// 'StartProgram()' - the start on the program thread (or the caller's), the program watched.
int StartProgram(const char* path, char* const* argv, char* const* envp)
{
    StartRequest request{path, argv, envp, {}};
    pthread_sigmask(SIG_BLOCK, nullptr, &request.mask);
    return Programs().Start(request);
}

}  // namespace win

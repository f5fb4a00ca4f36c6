// The WinSock stack of the components: start and end, the sockets whose notifications a lookup
// holds back, the sockets whose gathered bytes wait and the closed ones that still send theirs,
// lookups on worker threads (kept for the next lookup) while a nested message loop runs, and
// the names of peer addresses found lately.
#include "platform/winsock/socket_impl.h"

#include "platform/win/short_turns.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace winsock::detail {

namespace {

int gStackUsers = 0;                        // components alive
int gHoldCount = 0;                         // lookups in progress
std::vector<TSocket::Impl*> gSockets;       // every socket with a descriptor object
std::atomic<int> gLookupDelayMs{0};
std::atomic<int> gLookupsAsked{0};

constexpr auto kWorkerIdleLife = std::chrono::seconds(60);   // an idle worker ends after this
constexpr auto kPeerNameLife = std::chrono::seconds(10);     // a peer's name found is used this long
constexpr std::size_t kPeerNamesKept = 64;                   // addresses whose names are kept
constexpr int kLingerMs = 60000;   // a closed connection that takes no byte for this long is dropped

std::vector<TSocket::Impl*> gGathered;      // sockets whose outbox holds bytes
QPointer<QAbstractEventDispatcher> gHookedDispatcher;   // the loop whose waits send them

// 'KeptName' - the name a lookup found for a peer's address, and when.
struct KeptName {
    std::uint32_t address;
    std::string name;
    std::chrono::steady_clock::time_point found;
};
std::vector<KeptName> gKeptNames;           // main thread only
std::chrono::steady_clock::duration gPeerNameLife = kPeerNameLife;

// 'LookupWorkers' - the threads that run lookups. A worker that has finished waits for the next
// lookup; a new one starts only when every worker is busy (a lookup stuck on a slow name
// server does not hold up the next one).
class LookupWorkers {
public:
    // 'Run()' - hands the work to an idle worker, or to a new one; done runs on the worker
    // after the work, once the worker counts as idle again (so that a lookup that follows at
    // once finds it). False when every worker is busy and no new one can be made (a process
    // limit reached): the work is dropped, and the next lookup tries to make one again.
    bool Run(std::function<void()> work, std::function<void()> done)
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A forked child of this process has none of its workers.
        if (owner_ != getpid()) {
            owner_ = getpid();
            idle_ = 0;
            waiting_.clear();
        }
        waiting_.push_back(Job{std::move(work), std::move(done)});
        if (static_cast<int>(waiting_.size()) <= idle_) {
            wake_.notify_one();
            return true;
        }
        try {
            std::thread([this] { Serve(); }).detach();
        } catch (const std::exception&) {
            waiting_.pop_back();
            return false;
        }
        ++started_;
        ++idle_;
        return true;
    }

    // 'Started()' - workers started so far.
    int Started()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return started_;
    }

private:
    struct Job {
        std::function<void()> work;
        std::function<void()> done;
    };

    // 'Serve()' - a worker's life: lookups one after the other until it has idled too long.
    // The worker counts as idle from its start and again from the end of each work.
    void Serve()
    {
        win::AskShortTurns();   // the window's thread waits for the lookup
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (!wake_.wait_for(hold, kWorkerIdleLife, [this] { return !waiting_.empty(); })) {
                --idle_;
                return;
            }
            --idle_;
            Job next = std::move(waiting_.front());
            waiting_.pop_front();
            hold.unlock();
            next.work();
            hold.lock();
            ++idle_;
            hold.unlock();
            next.done();
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    int idle_ = 0;      // workers free for a job (waiting, or about to wait)
    int started_ = 0;
    pid_t owner_ = 0;   // the process whose workers these are
};

// 'Workers()' - the one set of workers; never freed, since a worker may still be waiting on
// a name server when the program ends.
LookupWorkers& Workers()
{
    static LookupWorkers* workers = new LookupWorkers;
    return *workers;
}

// 'UpdateAllSockets()' - re-evaluates the notifiers of every socket after a hold changed.
void UpdateAllSockets()
{
    // A copy: turning a notifier on or off never adds or removes sockets, but stay safe.
    std::vector<TSocket::Impl*> sockets = gSockets;
    for (TSocket::Impl* socket : sockets) {
        if (std::find(gSockets.begin(), gSockets.end(), socket) != gSockets.end())
            socket->UpdateNotifiers();
    }
}

// 'LookupState' - the main thread's view of one lookup.
struct LookupState {
    bool finished = false;
    QEventLoop* loop = nullptr;
};

}  // namespace

// 'StartStack()' - starts the stack for a new component; it needs the message loop. Before the
// loop waits, gathered bytes that are still waiting go out (a handler that opened a modal box
// after a send, for one).
void StartStack()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        throw ESockError(kErrStarting, WSASYSNOTREADY);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (dispatcher != nullptr && gHookedDispatcher != dispatcher) {
        gHookedDispatcher = dispatcher;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, app, [] { SendAllGathered(); });
    }
    ++gStackUsers;
}

// 'StopStack()' - a component is gone.
void StopStack()
{
    if (gStackUsers > 0)
        --gStackUsers;
}

// 'StackDescriptionText()' - what the stack says of itself, short enough for the server's
// "TCPIP stack:" field: the system's name and its release number without the build's suffix
// ("WinSock 1.1 on Linux 6.1.0" for release 6.1.0-28-cloud-amd64).
std::string StackDescriptionText()
{
    std::string text = "WinSock 1.1";
    struct utsname names {};
    if (uname(&names) != 0)
        return text;
    std::string release = names.release;
    release = release.substr(0, release.find_first_not_of("0123456789."));
    return text + " on " + names.sysname + (release.empty() ? "" : " " + release);
}

// 'RegisterSocket()' - a socket joins the list the holds act on.
void RegisterSocket(TSocket::Impl* socket)
{
    gSockets.push_back(socket);
}

// 'UnregisterSocket()' - a socket leaves that list.
void UnregisterSocket(TSocket::Impl* socket)
{
    gSockets.erase(std::remove(gSockets.begin(), gSockets.end(), socket), gSockets.end());
}

// 'HoldCount()' - lookups in progress.
int HoldCount()
{
    return gHoldCount;
}

// 'NotificationHold()' - switches every socket's notifications off (each notifier as it next
// reports); what the program has sent goes out before the lookup's loop waits.
NotificationHold::NotificationHold()
{
    SendAllGathered();
    ++gHoldCount;
}

// '~NotificationHold()' - switches them on again when the last hold ends.
NotificationHold::~NotificationHold()
{
    --gHoldCount;
    if (gHoldCount == 0)
        UpdateAllSockets();
}

// 'LookupControl::Cancel()' - ends the wait of the lookup at once.
void LookupControl::Cancel()
{
    cancelled = true;
    if (loop != nullptr)
        loop->quit();
}

// 'RunLookup()' - worker thread for the work, nested loop for the wait.
LookupOutcome RunLookup(std::function<void()> work, int timeoutMs, LookupControl* control)
{
    auto state = std::make_shared<LookupState>();
    const int delayMs = gLookupDelayMs.load();
    ++gLookupsAsked;

    // The worker wakes the nested loop with a queued call on the main thread: a quit called
    // from the worker itself could come before the loop runs and be lost. A lookup that finds
    // no worker and cannot have a new one ends at once as one that timed out.
    const bool running = Workers().Run(
        [work = std::move(work), delayMs]() {
            if (delayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            work();
        },
        [state]() {
            QCoreApplication* app = QCoreApplication::instance();
            if (app == nullptr)
                return;
            QMetaObject::invokeMethod(
                app,
                [state]() {
                    state->finished = true;
                    if (state->loop != nullptr)
                        state->loop->quit();
                },
                Qt::QueuedConnection);
        });
    if (!running)
        return LookupOutcome::TimedOut;

    QEventLoop loop;
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        loop.quit();
    });
    timer.start(std::max(timeoutMs, 0));

    state->loop = &loop;
    if (control != nullptr)
        control->loop = &loop;
    {
        NotificationHold hold;
        struct LoopReset {
            LookupState* state;
            LookupControl* control;
            ~LoopReset()
            {
                state->loop = nullptr;
                if (control != nullptr)
                    control->loop = nullptr;
            }
        } reset{state.get(), control};
        if (!(control != nullptr && control->cancelled))
            loop.exec();
    }
    if (state->finished)
        return LookupOutcome::Finished;
    if (timedOut)
        return LookupOutcome::TimedOut;
    return LookupOutcome::Cancelled;
}

// 'SetLookupDelay()' - the pause of every later lookup's worker; the names kept are forgotten.
void SetLookupDelay(int milliseconds)
{
    gLookupDelayMs.store(milliseconds);
    ForgetPeerNames();
}

// 'LookupDelay()' - that pause.
int LookupDelay()
{
    return gLookupDelayMs.load();
}

// 'ListGathered()' - a socket's outbox holds bytes.
void ListGathered(TSocket::Impl* socket)
{
    gGathered.push_back(socket);
}

// 'UnlistGathered()' - its outbox is empty (or the socket gone).
void UnlistGathered(TSocket::Impl* socket)
{
    gGathered.erase(std::remove(gGathered.begin(), gGathered.end(), socket), gGathered.end());
}

// 'SendAllGathered()' - the gathered bytes of every socket, as much as each connection takes.
void SendAllGathered()
{
    if (gGathered.empty())
        return;
    std::vector<TSocket::Impl*> sockets = gGathered;   // a send may take a socket off the list
    for (TSocket::Impl* socket : sockets)
        if (std::find(gGathered.begin(), gGathered.end(), socket) != gGathered.end())
            socket->SendGathered();
}

namespace {

// 'Lingering' - a closed connection whose sent bytes wait: they go as the connection takes
// them, then the descriptor is closed; after kLingerMs without room, or on a failure, at once.
class Lingering : public QObject {
public:
    Lingering(int fd, const char* bytes, std::size_t count)
        : QObject(QCoreApplication::instance()), fd_(fd), bytes_(bytes, count)
    {
        notifier_ = new QSocketNotifier(QSocketNotifier::Write, this);
        notifier_->setSocket(fd);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { Send(); });
        notifier_->setEnabled(true);
        QTimer::singleShot(kLingerMs, this, [this] { Finish(); });
    }

    ~Lingering() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

private:
    // 'Send()' - as much as the connection takes now; the end once all went or it failed.
    void Send()
    {
        int error = 0;
        bytes_.erase(0, SendWhatFits(fd_, bytes_.data(), bytes_.size(), error));
        if (error == 0 && !bytes_.empty())
            return;   // the rest when the connection takes it
        Finish();
    }

    // 'Finish()' - the descriptor closed, this freed.
    void Finish()
    {
        if (fd_ < 0)
            return;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

    int fd_;
    std::string bytes_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace

// 'SendWhatFits()' - non-blocking sends until the bytes are out, the connection takes no more
// now, or a send fails (one that takes nothing counts as a broken connection).
std::size_t SendWhatFits(int fd, const char* bytes, std::size_t count, int& error)
{
    error = 0;
    std::size_t sent = 0;
    while (sent < count) {
        const ssize_t n = ::send(fd, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        error = n < 0 ? errno : EPIPE;
        break;
    }
    return sent;
}

// 'Linger()' - the closed connection's waiting bytes go on their own; freed with the application.
void Linger(int fd, const char* bytes, std::size_t count)
{
    new Lingering(fd, bytes, count);
}

// 'KeptPeerName()' - the name found lately for the address, if any.
bool KeptPeerName(std::uint32_t address, std::string& name)
{
    const auto now = std::chrono::steady_clock::now();
    for (const KeptName& kept : gKeptNames) {
        if (kept.address == address && now - kept.found < gPeerNameLife) {
            name = kept.name;
            return true;
        }
    }
    return false;
}

// 'KeepPeerName()' - keeps the name a lookup found; the oldest makes room when the list is full.
void KeepPeerName(std::uint32_t address, const std::string& name)
{
    const auto now = std::chrono::steady_clock::now();
    auto same = std::find_if(gKeptNames.begin(), gKeptNames.end(), [&](const KeptName& k) { return k.address == address; });
    if (same == gKeptNames.end() && gKeptNames.size() >= kPeerNamesKept)
        same = std::min_element(gKeptNames.begin(), gKeptNames.end(),
                                [](const KeptName& a, const KeptName& b) { return a.found < b.found; });
    if (same == gKeptNames.end())
        gKeptNames.push_back(KeptName{address, name, now});
    else
        *same = KeptName{address, name, now};
}

// 'ForgetPeerNames()' - no name is kept any more.
void ForgetPeerNames()
{
    gKeptNames.clear();
}

// 'SetPeerNameLife()' - how long a name found is used again; 0 or less: the standard time.
void SetPeerNameLife(int milliseconds)
{
    gPeerNameLife = milliseconds > 0 ? std::chrono::steady_clock::duration(std::chrono::milliseconds(milliseconds))
                                     : std::chrono::steady_clock::duration(kPeerNameLife);
}

// 'LookupsAsked()' - lookups handed to a worker since the program started.
int LookupsAsked()
{
    return gLookupsAsked.load();
}

// 'LookupWorkersStarted()' - worker threads started for lookups since the program started.
int LookupWorkersStarted()
{
    return Workers().Started();
}

}  // namespace winsock::detail

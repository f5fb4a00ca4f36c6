// The WinSock stack of the components: start and end, the sockets whose notifications a lookup
// holds back, and lookups on a worker thread while a nested message loop runs.
#include "platform/winsock/socket_impl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/utsname.h>

namespace winsock::detail {

namespace {

int gStackUsers = 0;                        // components alive
int gHoldCount = 0;                         // lookups in progress
std::vector<TSocket::Impl*> gSockets;       // every socket with a descriptor object
std::atomic<int> gLookupDelayMs{0};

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

// 'StartStack()' - starts the stack for a new component; it needs the message loop.
void StartStack()
{
    if (QCoreApplication::instance() == nullptr)
        throw ESockError(kErrStarting, WSASYSNOTREADY);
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

// 'NotificationHold()' - switches every socket's notifications off.
NotificationHold::NotificationHold()
{
    ++gHoldCount;
    if (gHoldCount == 1)
        UpdateAllSockets();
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

    // The worker wakes the nested loop with a queued call on the main thread: a quit called
    // from the worker itself could come before the loop runs and be lost.
    std::thread([work = std::move(work), state, delayMs]() {
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        work();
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
    }).detach();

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

// 'SetLookupDelay()' - the pause of every later lookup's worker.
void SetLookupDelay(int milliseconds)
{
    gLookupDelayMs.store(milliseconds);
}

// 'LookupDelay()' - that pause.
int LookupDelay()
{
    return gLookupDelayMs.load();
}

}  // namespace winsock::detail

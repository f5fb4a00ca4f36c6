// The local date and time: the clock at every reading, the time zone once per loop turn (and at
// most once a second).
#include "platform/win/clock.h"

#include <atomic>
#include <chrono>

namespace win {

namespace {

constexpr std::chrono::seconds kZoneLookInterval{1};   // least time between two looks at the zone

std::atomic<bool> gTurnsAnnounced{false};   // a message loop tells its turns
std::atomic<bool> gZoneDue{true};           // the time zone is to be looked at again
std::atomic<long long> gLastZoneLook{0};    // steady-clock time of the last look, nanoseconds

// 'SteadyNow()' - the steady clock in nanoseconds.
long long SteadyNow()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// 'LocalNow()' - the clock broken down with localtime_r, which keeps the time zone it has;
// tzset looks at the host's time zone (TZ, the zone file) again when that is due.
LocalTime LocalNow()
{
    if (!gTurnsAnnounced.load(std::memory_order_relaxed) || gZoneDue.exchange(false)) {
        tzset();
        gLastZoneLook.store(SteadyNow(), std::memory_order_relaxed);
    }
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    LocalTime local{};
    localtime_r(&seconds, &local.fields);
    local.milliseconds = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return local;
}

// 'AnnounceLoopTurns()' - from now on (or no longer) the loop says when a turn begins.
void AnnounceLoopTurns(bool announced)
{
    gTurnsAnnounced.store(announced);
    gZoneDue.store(true);
}

// 'NewLoopTurn()' - the next reading looks at the time zone again, when the last look is a
// second old (a loop may turn thousands of times a second).
void NewLoopTurn()
{
    const long long interval = std::chrono::duration_cast<std::chrono::nanoseconds>(kZoneLookInterval).count();
    if (SteadyNow() - gLastZoneLook.load(std::memory_order_relaxed) >= interval)
        gZoneDue.store(true, std::memory_order_relaxed);
}

}  // namespace win

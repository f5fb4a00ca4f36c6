// The local date and time: the clock at every reading, the time zone once per loop turn.
#include "platform/win/clock.h"

#include <atomic>
#include <chrono>

namespace win {

namespace {

std::atomic<bool> gTurnsAnnounced{false};   // a message loop tells its turns
std::atomic<bool> gZoneDue{true};           // the time zone is to be looked at again

}  // namespace

// 'LocalNow()' - the clock broken down with localtime_r, which keeps the time zone it has;
// tzset looks at the host's time zone (TZ, the zone file) again when that is due.
LocalTime LocalNow()
{
    if (!gTurnsAnnounced.load(std::memory_order_relaxed) || gZoneDue.exchange(false))
        tzset();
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

// 'NewLoopTurn()' - the next reading looks at the time zone again.
void NewLoopTurn()
{
    gZoneDue.store(true, std::memory_order_relaxed);
}

}  // namespace win

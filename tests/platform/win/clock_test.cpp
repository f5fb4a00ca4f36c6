// The local date and time: the fields of the host's local time, and the time zone looked at
// once per loop turn (at most once a second) while a loop tells its turns, else at every reading.
#include "platform/win/clock.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

TEST(LocalNow, GivesTheLocalDateAndTimeWithItsMilliseconds)
{
    const std::time_t before = std::time(nullptr);
    const win::LocalTime now = win::LocalNow();
    const std::time_t after = std::time(nullptr);
    std::tm copy = now.fields;
    const std::time_t read = std::mktime(&copy);
    EXPECT_GE(read, before);
    EXPECT_LE(read, after);
    EXPECT_GE(now.milliseconds, 0);
    EXPECT_LE(now.milliseconds, 999);
}

TEST(LocalNow, LooksAtTheTimeZoneOncePerLoopTurnAndSecondWhileALoopTellsItsTurns)
{
    testsupport::ScopedEnv zone("TZ", "UTC0");
    EXPECT_EQ(win::LocalNow().fields.tm_gmtoff, 0);

    // Without a loop every reading follows a change of the time zone.
    setenv("TZ", "JST-9", 1);
    EXPECT_EQ(win::LocalNow().fields.tm_gmtoff, 9 * 3600);

    // With one, the zone holds until a turn begins a second or more after the last look.
    win::AnnounceLoopTurns(true);
    EXPECT_EQ(win::LocalNow().fields.tm_gmtoff, 9 * 3600);
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(win::LocalNow().fields.tm_gmtoff, 9 * 3600);
    win::NewLoopTurn();
    EXPECT_EQ(win::LocalNow().fields.tm_gmtoff, 9 * 3600);   // a turn within the second
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(win::LocalNow().fields.tm_gmtoff, 9 * 3600);   // no turn yet
    win::NewLoopTurn();
    EXPECT_EQ(win::LocalNow().fields.tm_gmtoff, 0);
    win::AnnounceLoopTurns(false);
}

}  // namespace

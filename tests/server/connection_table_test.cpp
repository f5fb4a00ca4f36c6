// The connection table: which slot a connection takes, how slots are found and counted, the
// spool names a prepared slot gets, and the idle seconds of the time-out sweep.
#include "server/connection_table.h"

#include "server/settings.h"
#include "platform/win/files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace testsupport;

namespace {

// 'Occupy()' - gives the highest free slot a handle, as the accept does.
int Occupy(int handle)
{
    int slot = FindFreeSlot();
    Slots[slot].ConnectionHandle = handle;
    PrepareSlot(slot);
    return slot;
}

TEST(ConnectionTable, ConnectionsTakeTheHighestFreeSlotFirst)
{
    ResetSlots();
    EXPECT_EQ(Occupy(100), 5);
    EXPECT_EQ(Occupy(101), 4);
    EXPECT_EQ(Occupy(102), 3);
    Slots[4].ConnectionHandle = kFreeHandle;   // the second connection ends
    EXPECT_EQ(Occupy(103), 4);
    EXPECT_EQ(Occupy(104), 2);
    EXPECT_EQ(Occupy(105), 1);
    EXPECT_EQ(FindFreeSlot(), kNoSlot);
}

TEST(ConnectionTable, FindAndCount)
{
    ResetSlots();
    EXPECT_EQ(CountBusySlots(), 0);
    EXPECT_EQ(FindSlotBySocket(-1), 5);   // the highest free slot
    EXPECT_EQ(FindSlotBySocket(7), kNoSlot);
    Occupy(7);
    Occupy(8);
    EXPECT_EQ(FindSlotBySocket(7), 5);
    EXPECT_EQ(FindSlotBySocket(8), 4);
    EXPECT_EQ(FindSlotBySocket(-1), 3);
    EXPECT_EQ(CountBusySlots(), 2);
    for (int h = 9; h <= 11; ++h)
        Occupy(static_cast<std::int16_t>(h));
    EXPECT_EQ(CountBusySlots(), 5);
    EXPECT_EQ(FindSlotBySocket(-1), kNoSlot);
}

TEST(ConnectionTable, ResetFreesEverySlotAndClearsItsJob)
{
    ResetSlots();
    int slot = Occupy(9);
    ConnectionSlot& s = Slots[slot];
    s.State = kReceivingDataFile;
    s.DataSize = 100;
    s.DataReceived = 50;
    s.DataHandle = 12;
    s.Launched = s.CommandContinues = true;
    s.QueueIndex = 3;
    std::string path = s.DataPath;
    ResetSlots();
    EXPECT_EQ(s.ConnectionHandle, kFreeHandle);
    EXPECT_EQ(s.State, kAwaitCommand);
    EXPECT_EQ(s.DataSize + s.DataReceived + s.DataHandle, 0);
    EXPECT_FALSE(s.Launched || s.CommandContinues);
    EXPECT_EQ(s.LastActivity, 0.0);
    EXPECT_EQ(s.QueueIndex, 3);       // only the queue lookup sets it
    EXPECT_EQ(s.DataPath, path);      // texts stay
}

TEST(ConnectionTable, APreparedSlotHasTwoSpoolNamesWithTheSameEightDigits)
{
    SpoolDir = "C:\\TMP";
    ResetSlots();
    SeedSpoolNames();
    std::set<std::string> names;
    for (int round = 0; round < 20; ++round) {
        PrepareSlot(5);
        const ConnectionSlot& s = Slots[5];
        std::smatch control;
        ASSERT_TRUE(std::regex_match(s.ControlPath, control, std::regex(R"(C:\\TMP\\(\d{8})\.cnt)"))) << s.ControlPath;
        EXPECT_EQ(s.DataPath, "C:\\TMP\\" + control[1].str() + ".dat");
        EXPECT_EQ(std::string(s.ControlPathZ), s.ControlPath);
        EXPECT_EQ(std::string(s.DataPathZ), s.DataPath);
        names.insert(control[1].str());
    }
    EXPECT_GT(names.size(), 15u);   // drawn anew for each connection
}

TEST(ConnectionTable, PrepareStartsTheIdleTimeAndClearsTheQueueCopies)
{
    ResetSlots();
    Slots[2].QueueName = "lp";
    Slots[2].Driver = "HP$LaserJet";
    Slots[2].QueueIndex = 4;
    double before = CurrentDateTime();
    PrepareSlot(2);
    EXPECT_GE(Slots[2].LastActivity, before);
    EXPECT_LE(Slots[2].LastActivity - before, 1.0 / 86400);
    EXPECT_EQ(Slots[2].QueueName + Slots[2].Driver, "");
    EXPECT_EQ(Slots[2].QueueIndex, 4);
    EXPECT_EQ(Slots[2].ConnectionHandle, kFreeHandle);   // the accept sets it, not PrepareSlot
}

TEST(ConnectionTable, ALongSpoolDirectoryStillGivesTwoDistinctSpoolFiles)
{
    // Cut at 255 characters, both names would lose their extensions and become one file.
    SpoolDir = "C:\\" + std::string(252, 'd');
    PrepareSlot(1);
    const std::string base = SpoolDir + "\\" + Slots[1].ControlPath.substr(SpoolDir.size() + 1, 8);
    EXPECT_EQ(Slots[1].ControlPath, base + ".cnt");
    EXPECT_EQ(Slots[1].DataPath, base + ".dat");
    EXPECT_EQ(std::string(Slots[1].ControlPathZ), Slots[1].ControlPath);
    EXPECT_EQ(std::string(Slots[1].DataPathZ), Slots[1].DataPath);
    SpoolDir = "C:\\TMP";
}

TEST(ConnectionTable, CloseSpoolFilesClosesOpenHandlesOnce)
{
    DriveSandbox drive;
    ResetSlots();
    int before = CountOpenFds();
    Slots[3].DataHandle = _lcreat("C:\\PART.DAT", 0);
    ASSERT_GT(Slots[3].DataHandle, 0);
    EXPECT_EQ(CountOpenFds(), before + 1);
    CloseSpoolFiles(3);
    EXPECT_EQ(CountOpenFds(), before);
    EXPECT_EQ(Slots[3].DataHandle, 0);
    CloseSpoolFiles(3);   // nothing left to close
    EXPECT_TRUE(FileExists(drive.host("PART.DAT")));
}

struct IdleCase {
    double days;
    std::int32_t seconds;
};

const IdleCase kIdleCases[] = {
    {0.0, 0},
    {12.0 / 86400, 12},
    {10.0 / 86400, 10},
    {0.25, 21600},
    {1.0 + 5.0 / 86400, 5},         // whole days dropped
    {3.0, 0},
    {-5.0 / 86400, -5},             // a negative difference keeps its sign
    {-1.0 - 5.0 / 86400, -5},
    {1.0 / 256, 338},               // 337.5 seconds: an exact half goes to the even neighbour
    {3.0 / 256, 1012},              // 1012.5
    {0.4 / 86400, 0},
    {0.6 / 86400, 1},
};

TEST(IdleSeconds, SecondsOfTheTimeOfDayPartRoundedToNearestEven)
{
    for (const IdleCase& c : kIdleCases)
        EXPECT_EQ(IdleSeconds(c.days), c.seconds) << c.days << " days";
}

TEST(CurrentDateTime, CountsDaysFromTheEndOf1899)
{
    double now = CurrentDateTime();
    // 1 January 2024 is day 45292; the clock of this machine is later than that.
    EXPECT_GT(now, 45292.0);
    EXPECT_LT(now, 45292.0 + 365 * 50);
}

}  // namespace

// The connection table: five fixed slots, the counters beside them and the table routines.
#include "server/connection_table.h"

#include "platform/win/clock.h"
#include "platform/win/files.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

ConnectionSlot Slots[kSlotCount + 1];
std::int16_t ActiveConnections = 0;
std::int32_t ConnectionsServed = 0;
bool ReadPending = false;

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr int kDateTimeEpochOffset = 25569;   // days from 30 December 1899 to 1 January 1970

// 'ReserveTexts()' - gives a slot's texts room for a whole counted text once, so that later
// connections assign into it without allocating.
void ReserveTexts(ConnectionSlot& s)
{
    for (std::string* text : {&s.ControlPath, &s.DataPath, &s.QueueName, &s.Launcher, &s.Driver,
                              &s.PrinterPort, &s.LaunchOptions})
        text->reserve(kPathZSize);   // a spool path may pass 255 characters
}

}  // namespace

void ResetSlots()
{
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        ConnectionSlot& s = Slots[slot];
        s.ConnectionHandle = kFreeHandle;
        s.LastActivity = 0.0;
        s.CommandContinues = s.ControlLineContinues = s.DataLineContinues = false;
        s.State = kAwaitCommand;
        s.ControlComplete = s.DataComplete = s.Launched = s.HandingOver = false;
        s.DataNameUsed = s.JobHandedOver = false;
        s.DataFilesNamed = s.DataFilesHanded = s.DataFilesHeld = 0;
        s.ControlSize = s.DataSize = s.ReadCount = s.LineLength = 0;
        s.ControlReceived = s.DataReceived = 0;
        s.ControlHandle = s.DataHandle = 0;
        ReserveTexts(s);
    }
}

int FindSlotBySocket(int handle)
{
    int found = kNoSlot;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (Slots[slot].ConnectionHandle == handle)
            found = slot;
    return found;
}

int CountBusySlots()
{
    int busy = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (Slots[slot].ConnectionHandle != kFreeHandle)
            ++busy;
    return busy;
}

int FindFreeSlot()
{
    return FindSlotBySocket(kFreeHandle);
}

void PrepareSlot(int slot)
{
    ConnectionSlot& s = Slots[slot];

    // A new connection waits for its command; its idle time counts from now.
    s.CommandContinues = s.ControlLineContinues = s.DataLineContinues = false;
    s.State = kAwaitCommand;
    s.LastActivity = CurrentDateTime();

    // No job yet: flags, counters and file handles cleared, no queue chosen, names drawn.
    PrepareNextJob(slot);
    s.ReadCount = s.LineLength = 0;
    s.QueueName.clear();
    s.Launcher.clear();
    s.Driver.clear();
    s.PrinterPort.clear();
    s.LaunchOptions.clear();
}

void PrepareNextJob(int slot)
{
    ConnectionSlot& s = Slots[slot];
    s.ControlComplete = s.DataComplete = s.Launched = s.HandingOver = false;
    s.DataNameUsed = s.JobHandedOver = false;
    s.DataFilesNamed = s.DataFilesHanded = s.DataFilesHeld = 0;
    s.ControlSize = s.DataSize = 0;
    s.ControlReceived = s.DataReceived = 0;
    s.ControlHandle = s.DataHandle = 0;

    // One base name for the job's control file and its first data file.
    SpoolBaseName baseName;
    DrawBaseName(baseName);
    SetSpoolPath(baseName, kControlExtension, s.ControlPath, s.ControlPathZ);
    NameDataFile(slot, baseName);
}

void DrawDataFileName(int slot)
{
    SpoolBaseName baseName;
    DrawBaseName(baseName);
    NameDataFile(slot, baseName);
}

void NameDataFile(int slot, const char* baseName)
{
    ConnectionSlot& s = Slots[slot];
    std::memcpy(s.DataBaseName, baseName, kBaseNameDigits);
    s.DataBaseName[kBaseNameDigits] = '\0';
    SetSpoolPath(s.DataBaseName, kDataExtension, s.DataPath, s.DataPathZ);
}

void CloseSpoolFiles(int slot)
{
    ConnectionSlot& s = Slots[slot];
    if (s.ControlHandle != 0)
        _lclose(s.ControlHandle);
    if (s.DataHandle != 0)
        _lclose(s.DataHandle);
    s.ControlHandle = s.DataHandle = 0;
}

double CurrentDateTime()
{
    using namespace std::chrono;
    const win::LocalTime now = win::LocalNow();
    const std::tm& local = now.fields;
    auto date = year_month_day{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                               day{static_cast<unsigned>(local.tm_mday)}};
    double days = sys_days{date}.time_since_epoch().count() + kDateTimeEpochOffset;
    double secondsOfDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                          static_cast<double>(now.milliseconds) / 1000.0;
    return days + secondsOfDay / kSecondsPerDay;
}

std::int32_t IdleSeconds(double difference)
{
    double fraction = difference - std::trunc(difference);
    return static_cast<std::int32_t>(std::nearbyint(fraction * kSecondsPerDay));
}

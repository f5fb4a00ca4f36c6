// The local date and time as the programs read them. The time-zone settings of the host are
// looked at once per turn of the message loop, and at most once a second (a program with a loop
// announces its turns), not at every reading: a server that stamps every received block would
// otherwise ask the file system for the time-zone file thousands of times a second.
#pragma once

#include <ctime>

namespace win {

// 'LocalTime' - one moment in the local time zone: its fields and its milliseconds.
struct LocalTime {
    std::tm fields;
    int milliseconds;
};

// 'LocalNow()' - now, in the local time zone. The time zone is the one of the current loop
// turn while turns are announced, else the one the host has at this call.
LocalTime LocalNow();

// 'AnnounceLoopTurns()' - a message loop starts (true) or stops (false) telling its turns.
void AnnounceLoopTurns(bool announced);

// 'NewLoopTurn()' - a turn of the message loop begins: the next reading looks at the time
// zone again, unless it was looked at less than a second ago.
void NewLoopTurn();

}  // namespace win

// The client's five operations: which one a button starts, the checks of the values copied at
// its start, and the request line each sends as soon as its connection can send.
#pragma once

#include <cstdint>
#include <string>

// 'TOperation' - the operation a button started (CurrentOperation); 0 before the first.
enum TOperation : std::int16_t {
    NoOperation = 0,
    PrintJob = 1,     // LP&R
    ShortQueue = 2,   // &Short LPQ
    LongQueue = 3,    // &Long LPQ
    RemoveJob = 4,    // Delete &Job
    StartQueue = 5,   // Start &Queue
};

extern std::string JobId;   // text of CBJobID when an operation but Start Queue starts

// 'FailedCheck()' - the message of the first check of the operation that the copied values
// fail (the file of LP&R exists; server and queue, for Delete Job also user and job id, are
// not empty), or nullptr. "Not empty" means at least one character: a blank passes.
const char* FailedCheck(std::int16_t operation);

// 'RequestLine()' - the daemon command of an operation from the settings' queue and user and
// JobId, as a counted text: the receive-job command, a queue state with the job id when it is
// neither empty nor one blank, the removal of a job, the start of a queue.
std::string RequestLine(std::int16_t operation);

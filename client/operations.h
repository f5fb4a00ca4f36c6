// The client's five operations: which one runs, the server's last reply, and the request line
// each sends as soon as its connection can send.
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

extern std::int16_t CurrentOperation;   // the operation started last; not reset at its end
extern std::string LastReply;           // the bytes of the last ReceiveText (0x00 among them)

// 'RequestLine()' - the daemon command of an operation from the settings' queue and user and
// JobId, as a counted text: the receive-job command, a queue state with the job id when it is
// neither empty nor one blank, the removal of a job, the start of a queue.
std::string RequestLine(std::int16_t operation);

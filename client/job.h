// The LPR job transfer: the states of a print job's exchange with the server and the working
// values of its data file, which goes out in chunks of 2000 bytes.
#pragma once

#include "platform/win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>

// 'TJobState' - where a print job stands (JobState).
enum TJobState : std::int16_t {
    AwaitJobAck = 100,           // the receive-job command goes out; waiting for its acknowledgement
    AwaitControlAck = 101,       // the control-file subcommand is sent; waiting for its acknowledgement
    AwaitControlFileAck = 102,   // the control file and its AckByte are sent; waiting
    SendingData = 103,           // the data paused because the socket would block; resumes on write
    AwaitDataAck = 104,          // the data-file subcommand is sent; waiting for its acknowledgement
    JobSent = 105,               // the server acknowledged the data file; the connection is being closed
    AwaitPrintedAck = 106,       // the data file and its AckByte are sent; waiting for the server's
                                 // acknowledgement of the data file before the job counts as printed
};

constexpr std::size_t kChunkSize = 2000;              // bytes of the data file read and offered at once
constexpr unsigned kPrintedAckTimeOutMs = 30 * 1000;  // how long the server may take to acknowledge the data

extern std::int16_t JobState;        // the state of the last job; kept after it
extern std::int64_t DataFileSize;    // bytes of FileToPrint, as announced
extern std::int64_t TotalSent;       // data-file bytes the socket has taken so far
extern HFILE TransferHandle;         // FileToPrint while its bytes go out; HFILE_ERROR otherwise
extern char ChunkBuffer[kChunkSize]; // one chunk of the data file

// 'ReplyAccepted()' - whether a waiting state takes the server's reply as its acknowledgement:
// the receive-job command's and the control-file subcommand's only as the one byte 0x00, the
// control file's and the data-file subcommand's also as an empty reply.
bool ReplyAccepted(std::int16_t state, const std::string& reply);

// 'NextJobNumber()' - the number after a job number: 0 to 999, then 0 again.
std::int16_t NextJobNumber(std::int16_t number);

// 'PercentSent()' - sent bytes as a percentage of size, without overflow for any size; 100
// for an empty file.
long PercentSent(std::int64_t sent, std::int64_t size);

// The rules of the LPR job transfer: the states of a print job's exchange with the server, the
// replies each state accepts, the job numbers, the subcommand lines, the data file's size and
// the gauge's percentage. The exchange itself is LprSession's.
#pragma once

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

// 'IsAck()' - the reply is exactly the one byte 0x00.
bool IsAck(const std::string& reply);

// 'ReplyAccepted()' - whether a waiting state takes the server's reply as its acknowledgement:
// the receive-job command's and the control-file subcommand's only as the one byte 0x00, the
// control file's and the data-file subcommand's also as an empty reply.
bool ReplyAccepted(std::int16_t state, const std::string& reply);

// 'NextJobNumber()' - the number after a job number: 0 to 999, then 0 again.
std::int16_t NextJobNumber(std::int16_t number);

// 'SubcommandLine()' - a receive-job subcommand: code, count in decimal, a blank, the file's
// name, LF.
std::string SubcommandLine(char code, std::int64_t count, const std::string& name);

// 'SizeOfFileToPrint()' - the size of FileToPrint, taken with it opened for reading only and
// closed again at once; raises vcl::EInOutError when it cannot be opened or sized.
std::int64_t SizeOfFileToPrint();

// 'PercentSent()' - sent bytes as a percentage of size, without overflow for any size; 100
// for an empty file.
long PercentSent(std::int64_t sent, std::int64_t size);

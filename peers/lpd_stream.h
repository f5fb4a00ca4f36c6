// What an RFC 1179 client sends to a server, split into its elements as a server reads them:
// the daemon command line, the receive-job subcommand lines, the files and the byte after each.
//
// The peers of the tests and benchmarks (a scripted test server, a receiving sink) feed it the
// bytes they read, in whatever pieces the socket hands them out, and act on the elements.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lpdpeer {

// RFC 1179 bytes a peer reads and answers.
constexpr char kLineEnd = '\n';          // ends the command and every subcommand line
constexpr char kAck = '\0';              // positive acknowledgement; also the byte after a file
constexpr char kRefusal = '\1';          // a server's negative acknowledgement
constexpr char kPrintWaiting = '\1';     // daemon command "print any waiting jobs"
constexpr char kReceiveJob = '\2';       // daemon command "receive a printer job"
constexpr char kQueueShort = '\3';       // daemon command "send queue state (short)"
constexpr char kQueueLong = '\4';        // daemon command "send queue state (long)"
constexpr char kRemoveJobs = '\5';       // daemon command "remove jobs"
constexpr char kAbortJob = '\1';         // receive-job subcommand "abort job"
constexpr char kControlFileSub = '\2';   // receive-job subcommand "receive control file"
constexpr char kDataFileSub = '\3';      // receive-job subcommand "receive data file"

// A line that reaches this length without LF is no line: its bytes and the rest become Extra.
constexpr std::size_t kMaxLineLength = 64 * 1024;

// 'LpdPart' - what an element of the client's stream is.
enum class LpdPart {
    Command,      // the daemon command line: one byte 0x01 to 0x05, its operands, LF
    Subcommand,   // a line after the receive-job command: abort, control file or data file
    ControlFile,  // as many bytes as the control-file subcommand announced
    DataFile,     // as many bytes as the data-file subcommand announced
    FileEnd,      // the one byte after a file (0x00 from a correct client)
    Extra,        // bytes where the protocol has no element: after a query command, or after
                  // a subcommand whose count cannot be read
};

// 'PartName()' - the element kind as a word, for failure messages.
const char* PartName(LpdPart part);

// 'LpdPiece' - one piece of an element: all of it for the lines and the file end, any part of
// a file. 'ends' says that the element is complete with this piece (never for Extra).
struct LpdPiece {
    LpdPart part;
    std::string_view bytes;
    bool ends;
};

// 'LpdStream' - the reading side of one connection.
class LpdStream {
public:
    // Called for each piece in order; return false to stop reading this connection.
    using PieceHandler = std::function<bool(const LpdPiece&)>;

    // 'Feed()' - takes the next bytes read from the connection; false when a handler stopped.
    bool Feed(std::string_view bytes, const PieceHandler& onPiece);

    // 'Expecting()' - the element the next byte belongs to.
    LpdPart Expecting() const { return state_; }

    // 'FileName()' - the name operand of the last control or data file subcommand.
    const std::string& FileName() const { return fileName_; }

private:
    bool EndLine(const PieceHandler& onPiece);

    LpdPart state_ = LpdPart::Command;
    std::string line_;           // the command or subcommand line read so far
    std::uint64_t fileLeft_ = 0; // bytes of the current file still to come
    LpdPart filePart_ = LpdPart::DataFile;
    std::string fileName_;
};

}  // namespace lpdpeer

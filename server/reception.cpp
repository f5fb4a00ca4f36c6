// LPD job reception: the receive-job subcommands, the two spool files, job completion and the
// launcher start. Continues the request engine's read event for every state but AwaitCommand.
#include "server/reception.h"

#include "platform/win/exec.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "server/banner.h"
#include "server/connection_table.h"
#include "server/connections.h"
#include "server/engine_text.h"
#include "server/launch.h"
#include "server/logs.h"
#include "server/settings.h"

#include <cstring>
#include <exception>

namespace {

// Receive-job subcommand codes of a line's first byte.
constexpr unsigned char kReceiveControlFile = 2;
constexpr unsigned char kReceiveDataFile = 3;

constexpr char kBlank = ' ';
constexpr char kFormFeed = 0x0C;
constexpr char kLateTerminator = 0x00;   // a client's 0x00 after a file that was already complete
constexpr char kBannerFont[] = "\\banner.txt";   // the font, in the program's directory

LineText gLine;   // the status, trace or log line being built
LineText gPath;   // the font's path
LineText gDate;   // the banner page's date and time

// 'FileRole' - the values of the line rule and the receiving states for one of the two files.
struct FileRole {
    bool ConnectionSlot::*lineContinues;
    std::int32_t ConnectionSlot::*size;
    std::int32_t ConnectionSlot::*received;
    HFILE ConnectionSlot::*handle;
    bool ConnectionSlot::*complete;
    bool ConnectionSlot::*otherComplete;
    char (ConnectionSlot::*pathZ)[kPathZSize];
    std::int16_t nextState;
    const char* ackTrace;        // after the subcommand line
    const char* reachedTrace;    // when the count is reached
    const char* receivedTrace;   // after closing, before the byte count
    const char* missingTrace;    // when the other file is still missing
    bool isData;
};

const FileRole kControlRole{
    &ConnectionSlot::ControlLineContinues, &ConnectionSlot::ControlSize,
    &ConnectionSlot::ControlReceived,      &ConnectionSlot::ControlHandle,
    &ConnectionSlot::ControlComplete,      &ConnectionSlot::DataComplete,
    &ConnectionSlot::ControlPathZ,         kReceivingControlFile,
    "Send ACK to receive control file",
    "Received Ackowledgment for client (control file received).",
    "Received succesfully control file: ",
    "Send ACK to receive data file.",
    false};

const FileRole kDataRole{
    &ConnectionSlot::DataLineContinues, &ConnectionSlot::DataSize,
    &ConnectionSlot::DataReceived,      &ConnectionSlot::DataHandle,
    &ConnectionSlot::DataComplete,      &ConnectionSlot::ControlComplete,
    &ConnectionSlot::DataPathZ,         kReceivingDataFile,
    "Send ACK to receive data file",
    "Received Ackowledgment for client (data file received).",
    "Received succesfully data file: ",
    "Send ACK to receive control file.",
    true};

// 'AppendBytes()' - copies count bytes of source into LineBuffer from position on; the bytes
// that would pass its end are not kept.
void AppendBytes(char (&target)[kSlotBufferSize], const char* source, std::int32_t position,
                 std::int32_t count) {
    constexpr std::int32_t kRoom = sizeof target;
    if (position < 0 || position >= kRoom || count <= 0) return;
    if (count > kRoom - position) count = kRoom - position;
    std::memcpy(target + position, source, static_cast<size_t>(count));
}

// 'AbandonJob()' - ends a connection whose job cannot be received: closes the spool file in
// hand, deletes the job's spool files, frees the slot and closes the connection without an
// acknowledgement, so the client never takes the job as received.
void AbandonJob(LpdSocket& socket, int slot, const char* reason) {
    ConnectionSlot& s = Slots[slot];
    CloseSpoolFiles(slot);
    win::DeleteFile(s.ControlPathZ);
    win::DeleteFile(s.DataPathZ);
    Trace(gLine.Reset(reason).Add(" Closing connection.").str());
    SetStatus(gLine.Reset(reason).str());
    Log(gLine.Reset("Conn: ").Add(ConnectionsServed).Add(", ").Add(reason).Add(" Job not received.").str());
    ReleaseSlot(slot);
    socket.Close(WaitingBytes::Drop);
}

// 'CollectPiece()' - appends a piece of the line to LineBuffer. The count stops at the buffer's
// size, which is all of the line that is kept, so a line that never ends cannot overflow it.
void CollectPiece(ConnectionSlot& s, const char* bytes, int n) {
    constexpr std::int32_t kRoom = sizeof s.LineBuffer;
    AppendBytes(s.LineBuffer, bytes, s.LineLength, n);
    s.LineLength = s.LineLength < kRoom - n ? s.LineLength + n : kRoom;
}

// 'SubcommandLine()' - the line rule for the control file or the data file.
void SubcommandLine(LpdSocket& socket, int slot, const FileRole& role, const char* bytes, int n) {
    ConnectionSlot& s = Slots[slot];

    // A piece of the line: collect it.
    if (bytes[n - 1] != kLf) {
        CollectPiece(s, bytes, n);
        s.*role.lineContinues = true;
        return;
    }

    // The whole line is in.
    s.*role.lineContinues = false;
    CollectPiece(s, bytes, n);
    std::int32_t size = 0;
    bool valid = ParseFileSize(s.LineBuffer, s.LineLength, size);
    s.LineLength = 0;
    if (!valid) {
        AbandonJob(socket, slot, "Invalid byte count in subcommand.");
        return;
    }
    s.*role.size = size;
    s.*role.received = 0;
    HFILE file = _lcreat(s.*role.pathZ, ATTR_NORMAL);
    if (file == HFILE_ERROR) {
        AbandonJob(socket, slot, "Cannot create spool file.");
        return;
    }
    s.*role.handle = file;
    s.State = role.nextState;
    Trace(role.ackTrace);
    socket.Send(&AckByte, 1);
}

// 'AwaitSubcommand()' - a read between the job's files: a subcommand line or its piece.
void AwaitSubcommand(LpdSocket& socket, int slot) {
    ConnectionSlot& s = Slots[slot];
    const char* bytes = s.ReceiveBuffer;
    int n = s.ReadCount;

    // Late 0x00 bytes of a file that was already acknowledged come before the next line.
    bool continuing = s.ControlLineContinues || s.DataLineContinues;
    if (!continuing)
        while (n > 0 && *bytes == kLateTerminator) {
            ++bytes;
            --n;
        }
    if (n == 0) return;

    unsigned char code = static_cast<unsigned char>(bytes[0]);
    if (s.ControlLineContinues) code = kReceiveControlFile;
    if (s.DataLineContinues) code = kReceiveDataFile;
    if (code == kReceiveControlFile) SubcommandLine(socket, slot, kControlRole, bytes, n);
    else if (code == kReceiveDataFile) SubcommandLine(socket, slot, kDataRole, bytes, n);
}

// 'LauncherStatus()' - the status line after a launcher start.
void LauncherStatus(UINT code) {
    if (code >= win::kExecStarted) SetStatus(kLaunchedText);
    else SetStatus(gLine.Reset(kLaunchErrorText).Add(code).str());
}

// 'StartLauncher()' - starts the queue's launcher on the job's data file, once.
void StartLauncher(int slot) {
    ConnectionSlot& s = Slots[slot];
    if (s.Launched) return;
    s.Launched = true;
    char line[kLauncherLineMax + 1];
    LauncherWords words{s.Launcher, s.DataPath, s.Driver, s.PrinterPort, s.LaunchOptions};
    if (!BuildLauncherCommand(words, line)) {
        Trace("Launcher command line longer than 500 characters; launcher not started.");
        SetStatus("Error launching program. Command line too long.");
        Log(gLine.Reset("Conn: ").Add(ConnectionsServed)
                .Add(", launcher command line longer than 500 characters: ").Add(s.DataPath)
                .Add(" kept.").str());
        return;
    }
    UINT show = QueueTable[s.QueueIndex].launchminimized ? SW_SHOWMINNOACTIVE : SW_SHOW;
    UINT code = WinExec(line, show);
    Trace(gLine.Reset("Launched program with code=").Add(code).str());
    LauncherStatus(code);
}

// 'PutBannerPage()' - the banner page in front of the data; on failure the data stays as
// received, the failure is traced and logged, and the job goes on without a page.
void PutBannerPage(int slot) {
    ConnectionSlot& s = Slots[slot];
    SetStatus("Procesing printing file ...");
    gPath.Reset(ProgramDir).Add(kBannerFont);
    gDate.Reset(DateText()).Add(" ").Add(TimeText());
    BannerJob job{s.ControlPath, s.DataPath, s.QueueName, gPath.str(), gDate.str()};
    BannerResult result = MakeBannerPage(job);
    if (result == BannerResult::Written) return;
    Trace(gLine.Reset("Banner page not made (").Add(BannerResultText(result)).Add("); ")
              .Add(s.DataPath).Add(" printed without it.").str());
    Log(gLine.Reset("Conn: ").Add(ConnectionsServed).Add(", banner page not made (")
            .Add(BannerResultText(result)).Add("); ").Add(s.DataPath).Add(" printed without it.").str());
}

// 'JobLog()' - one of the two log lines of a completed job.
void JobLog(LpdSocket& socket, int slot, const char* which, std::int32_t size) {
    ConnectionSlot& s = Slots[slot];
    // A client that has already reset the connection has no name; the job is printed anyway.
    std::string host;
    try {
        host = socket.PeerHostName();
    } catch (const std::exception&) {
        host.clear();
    }
    gLine.Reset("Conn: ").Add(ConnectionsServed).Add(" from ").Add(host).Add(" to queue ");
    gLine.Add(s.QueueName).Add(", bytes (").Add(which).Add("): ").Add(size).Add(", ");
    gLine.Add(DateText()).Add(", ").Add(TimeText());
    Log(gLine.str());
}

// 'CompleteJob()' - the end of a job whose two files are complete.
void CompleteJob(LpdSocket& socket, int slot) {
    ConnectionSlot& s = Slots[slot];
    const int handle = s.ConnectionHandle;
    const QueueDefinition& queue = QueueTable[s.QueueIndex];

    // The job's log lines, control file first.
    SetStatus("Done!");
    if (UseLogFile) {
        JobLog(socket, slot, "control file", s.ControlSize);
        JobLog(socket, slot, "data file", s.DataSize);
        FlushLog();
    }

    // The last acknowledgement. The job is complete whether or not it reaches the client (a
    // client may close right after its last 0x00), so a failed send does not stop the job.
    Trace("Send ACK and closing connection.");
    try {
        socket.Send(&AckByte, 1);
    } catch (const std::exception& failure) {
        Trace(gLine.Reset("Last ACK not delivered: ").Add(failure.what()).str());
    }

    // Banner page, close, control file, slot, launcher.
    if (queue.banner) PutBannerPage(slot);
    socket.Close(WaitingBytes::Drop);
    if (!QueueTable[s.QueueIndex].writecontrolfile) win::DeleteFile(s.ControlPathZ);
    if (s.ConnectionHandle == handle)
        ActiveConnections = static_cast<std::int16_t>(ActiveConnections - 1);
    s.ConnectionHandle = -1;
    StartLauncher(slot);
}

// 'FileBytes()' - a read in ReceivingControlFile or ReceivingDataFile.
void FileBytes(LpdSocket& socket, int slot, const FileRole& role) {
    ConnectionSlot& s = Slots[slot];
    std::int32_t n = s.ReadCount;
    std::int32_t& received = s.*role.received;
    const std::int32_t size = s.*role.size;
    const HFILE file = s.*role.handle;
    if (file <= 0) {
        AbandonJob(socket, slot, "Cannot write spool file.");
        return;
    }

    // Not yet the whole file.
    if (static_cast<std::int64_t>(received) + n < size) {
        received += n;
        if (_lwrite(file, s.ReceiveBuffer, static_cast<UINT>(n)) != static_cast<UINT>(n))
            AbandonJob(socket, slot, "Cannot write spool file.");
        return;
    }

    // The count is reached: the bytes beyond it are dropped.
    Trace(role.reachedTrace);
    if (static_cast<std::int64_t>(received) + n > size) {
        n = size - received;
        s.ReadCount = n;
    }
    received += n;
    bool written = _lwrite(file, s.ReceiveBuffer, static_cast<UINT>(n)) == static_cast<UINT>(n);
    if (written && role.isData && QueueTable[s.QueueIndex].ffattheend)
        written = _lwrite(file, &kFormFeed, 1) == 1;
    if (!written) {
        AbandonJob(socket, slot, "Cannot write spool file.");
        return;
    }
    s.*role.handle = 0;
    if (_lclose(file) == HFILE_ERROR) {
        s.State = kAwaitSubcommand;
        AbandonJob(socket, slot, "Cannot write spool file.");
        return;
    }
    Trace(gLine.Reset(role.receivedTrace).Add(received).Add(" bytes.").str());
    s.*role.complete = true;

    // Both files in: the job is complete; else the other file comes next.
    if (s.*role.otherComplete) {
        CompleteJob(socket, slot);
        return;
    }
    s.State = kAwaitSubcommand;
    Trace(role.missingTrace);
    socket.Send(&AckByte, 1);
}

}  // namespace

bool ParseFileSize(const char* line, int length, std::int32_t& size) {
    // The count text: from the second byte up to the first blank.
    const char* blank = length > 1 ? static_cast<const char*>(
                                         std::memchr(line + 1, kBlank, static_cast<size_t>(length - 1)))
                                   : nullptr;
    if (blank == nullptr) return false;
    const char* text = line + 1;
    int count = static_cast<int>(blank - text);
    if (count == 0 || count > kCountTextMax) return false;

    // Optional sign, then decimal digits, or "$" and hexadecimal digits.
    int i = 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int base = 10;
    if (i < count && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == count) return false;
    std::int64_t value = 0;
    for (; i < count; ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value * base + digit;
        if (value > INT32_MAX) return false;
    }
    if (negative && value != 0) return false;
    size = static_cast<std::int32_t>(value);
    return true;
}

void ContinueJob(LpdSocket& socket, int slot) {
    // Both files complete: the job's completion has begun (a close inside its host lookups
    // may still hand on waiting bytes), and the connection takes no further bytes.
    if (Slots[slot].ControlComplete && Slots[slot].DataComplete) return;
    switch (Slots[slot].State) {
        case kAwaitSubcommand: AwaitSubcommand(socket, slot); break;
        case kReceivingControlFile: FileBytes(socket, slot, kControlRole); break;
        case kReceivingDataFile: FileBytes(socket, slot, kDataRole); break;
        default: break;
    }
}

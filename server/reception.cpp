// LPD job reception: the receive-job subcommands, the two spool files, job completion and the
// launcher start. Continues the request engine's read event for every state but AwaitCommand.
#include "server/reception.h"

#include "platform/win/exec.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "server/banner.h"
#include "server/connection_table.h"
#include "server/connections.h"
#include "server/control_lines.h"
#include "server/engine_text.h"
#include "server/launch.h"
#include "server/logs.h"
#include "server/settings.h"
#include "shared/text_bytes.h"

#include <cstring>
#include <exception>

namespace {

constexpr char kBannerFont[] = "\\banner.txt";   // the font, in the program's directory

LineText gLine;   // the status, trace or log line being built
LineText gReason; // the reason part of a log line, built before the line
DataFileNames gControlNames[kSlotCount + 1];   // per slot: the names its control file gives so far
LineText gPath;   // the font's path
LineText gDate;   // the banner page's date and time

// 'FileRole' - the values of the line rule and the receiving states for one of the two files.
struct FileRole {
    bool ConnectionSlot::*lineContinues;
    std::int32_t ConnectionSlot::*size;
    std::int32_t ConnectionSlot::*received;
    HFILE ConnectionSlot::*handle;
    char (ConnectionSlot::*pathZ)[kPathZSize];
    std::int16_t nextState;
    const char* ackTrace;        // after the subcommand line
    const char* reachedTrace;    // when the count is reached
    const char* receivedTrace;   // after closing, before the byte count
    bool isData;
};

const FileRole kControlRole{
    &ConnectionSlot::ControlLineContinues, &ConnectionSlot::ControlSize,
    &ConnectionSlot::ControlReceived,      &ConnectionSlot::ControlHandle,
    &ConnectionSlot::ControlPathZ,         kReceivingControlFile,
    "Send ACK to receive control file",
    "Received Ackowledgment for client (control file received).",
    "Received succesfully control file: ",
    false};

const FileRole kDataRole{
    &ConnectionSlot::DataLineContinues, &ConnectionSlot::DataSize,
    &ConnectionSlot::DataReceived,      &ConnectionSlot::DataHandle,
    &ConnectionSlot::DataPathZ,         kReceivingDataFile,
    "Send ACK to receive data file",
    "Received Ackowledgment for client (data file received).",
    "Received succesfully data file: ",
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
// hand, deletes the job's spool files (those that wait for the control file too), frees the
// slot and closes the connection without an acknowledgement, so the client never takes the
// job as received. Data files of earlier jobs of the connection belong to their launchers.
void AbandonJob(LpdSocket& socket, int slot, const char* reason) {
    ConnectionSlot& s = Slots[slot];
    CloseSpoolFiles(slot);
    if (s.DataFilesHanded == 0) win::DeleteFile(s.ControlPathZ);
    if (!s.DataNameUsed) win::DeleteFile(s.DataPathZ);
    for (int i = 0; i < s.DataFilesHeld; ++i) {
        NameDataFile(slot, s.HeldData[i].BaseName);
        win::DeleteFile(s.DataPathZ);
    }
    s.DataFilesHeld = 0;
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

    // The whole line is in. The connection's next job, or the job's next data file, gets spool
    // files of its own.
    s.*role.lineContinues = false;
    if (s.JobHandedOver) PrepareNextJob(slot);
    if (role.isData && s.DataNameUsed) {
        DrawDataFileName(slot);
        s.DataNameUsed = false;
    }
    CollectPiece(s, bytes, n);
    std::int32_t size = 0;
    bool valid = ParseFileSize(s.LineBuffer, s.LineLength, size);
    s.LineLength = 0;
    if (!valid) {
        AbandonJob(socket, slot, "Invalid byte count in subcommand.");
        return;
    }
    if (role.isData && !s.ControlComplete && s.DataFilesHeld == kMaxHeldDataFiles) {
        AbandonJob(socket, slot, "Too many data files before the control file.");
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
    if (!role.isData) gControlNames[slot] = DataFileNames{};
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
        while (n > 0 && *bytes == kFileEnd) {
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

// 'LogKeptDataFile()' - the log line of a data file that no launcher was started on and that
// stays in the spool directory for the operator, flushed at once: "Conn: " + the count of
// connections + ", " + the reason + ": " + the data file + " kept."
void LogKeptDataFile(int slot, const LineText& reason) {
    Log(gLine.Reset("Conn: ").Add(ConnectionsServed).Add(", ").Add(reason.str()).Add(": ")
            .Add(Slots[slot].DataPath).Add(" kept.").str());
    if (UseLogFile) FlushLog();
}

// 'StartLauncher()' - starts the queue's launcher on the data file at DataPath; a launcher that
// cannot start (no such program, or no process can be made now) leaves the data file kept.
void StartLauncher(int slot) {
    ConnectionSlot& s = Slots[slot];
    char line[kLauncherLineMax + 1];
    LauncherWords words{s.Launcher, s.DataPath, s.Driver, s.PrinterPort, s.LaunchOptions};
    if (!BuildLauncherCommand(words, line)) {
        Trace("Launcher command line longer than 500 characters; launcher not started.");
        SetStatus("Error launching program. Command line too long.");
        LogKeptDataFile(slot, gReason.Reset("launcher command line longer than 500 characters"));
        return;
    }
    UINT show = QueueTable[s.QueueIndex].launchminimized ? SW_SHOWMINNOACTIVE : SW_SHOW;
    UINT code = WinExec(line, show);
    Trace(gLine.Reset("Launched program with code=").Add(code).str());
    LauncherStatus(code);
    s.Launched = true;
    if (code < win::kExecStarted)
        LogKeptDataFile(slot, gReason.Reset("error launching program, return code ").Add(code));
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

// 'HandOver()' - hands the complete data file at DataPath to the queue's launcher: the log lines
// (the control file's with the job's first data file), the banner page in front of the job's
// first data file, the control file removed after that page unless the queue keeps it, and the
// launcher's start. The connection takes no bytes meanwhile (the host lookups of the log lines
// run the message loop).
void HandOver(LpdSocket& socket, int slot, std::int32_t dataSize) {
    ConnectionSlot& s = Slots[slot];
    const bool first = s.DataFilesHanded == 0;
    s.HandingOver = true;
    SetStatus("Done!");
    if (UseLogFile) {
        if (first) JobLog(socket, slot, "control file", s.ControlSize);
        JobLog(socket, slot, "data file", dataSize);
        FlushLog();
    }
    if (first && QueueTable[s.QueueIndex].banner) PutBannerPage(slot);
    if (first && !QueueTable[s.QueueIndex].writecontrolfile) win::DeleteFile(s.ControlPathZ);
    StartLauncher(slot);
    s.DataFilesHanded = static_cast<std::int16_t>(s.DataFilesHanded + 1);
    s.HandingOver = false;
}

// 'Acknowledge()' - the file that came last is in: the connection waits for the next
// subcommand, and gets its acknowledgement.
void Acknowledge(LpdSocket& socket, int slot, const char* trace) {
    Slots[slot].State = kAwaitSubcommand;
    Trace(trace);
    socket.Send(&AckByte, 1);
}

// 'AfterHandOver()' - the acknowledgement of the file that came last, only now that the
// launcher has its data (or, when it could not be started, the data file is kept for the
// operator), so that a client never counts a job as taken that a server stopped in between has
// lost. A job whose data files are all handed over makes way for the next job of the
// connection, which stays open until the client ends it.
void AfterHandOver(LpdSocket& socket, int slot, int handle) {
    ConnectionSlot& s = Slots[slot];
    if (s.ConnectionHandle != handle) return;   // the idle sweep ended it during the lookups
    const int named = s.DataFilesNamed > 0 ? s.DataFilesNamed : 1;
    s.DataNameUsed = true;
    if (s.DataFilesHanded >= named) {
        // The job is the launcher's whether or not its last acknowledgement arrives (a client
        // may close right after its last 0x00): a failed send ends only the connection.
        s.JobHandedOver = true;
        try {
            Acknowledge(socket, slot, "Send ACK: job handed to the launcher.");
        } catch (const std::exception& failure) {
            Trace(gLine.Reset("Last ACK not delivered: ").Add(failure.what()).str());
            ReleaseSlot(slot);
            socket.Close(WaitingBytes::Drop);
        }
    } else {
        Acknowledge(socket, slot, "Send ACK to receive data file.");
    }
}

// 'ControlFileDone()' - the control file is complete: the data files that came before it are
// handed over in their order; without them the job's data file comes next.
void ControlFileDone(LpdSocket& socket, int slot) {
    ConnectionSlot& s = Slots[slot];
    s.ControlComplete = true;
    s.DataFilesNamed = static_cast<std::int16_t>(gControlNames[slot].Count());   // counted as it came
    if (s.DataFilesHeld == 0) {
        Acknowledge(socket, slot, "Send ACK to receive data file.");
        return;
    }
    const int handle = s.ConnectionHandle;
    const int held = s.DataFilesHeld;
    s.DataFilesHeld = 0;
    for (int i = 0; i < held; ++i) {
        NameDataFile(slot, s.HeldData[i].BaseName);
        HandOver(socket, slot, s.HeldData[i].Size);
    }
    AfterHandOver(socket, slot, handle);
}

// 'DataFileDone()' - a data file is complete: handed over at once when the job's control file
// is in, else held for it (the job's next data file then gets a spool file of its own).
void DataFileDone(LpdSocket& socket, int slot) {
    ConnectionSlot& s = Slots[slot];
    s.DataComplete = true;
    if (!s.ControlComplete) {
        HeldDataFile& held = s.HeldData[s.DataFilesHeld];
        std::memcpy(held.BaseName, s.DataBaseName, sizeof held.BaseName);
        held.Size = s.DataSize;
        s.DataFilesHeld = static_cast<std::int16_t>(s.DataFilesHeld + 1);
        s.DataNameUsed = true;
        Acknowledge(socket, slot, "Send ACK to receive control file.");
        return;
    }
    const int handle = s.ConnectionHandle;
    HandOver(socket, slot, s.DataSize);
    AfterHandOver(socket, slot, handle);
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
        if (!role.isData) gControlNames[slot].Take(s.ReceiveBuffer, n);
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
    if (!role.isData) gControlNames[slot].Take(s.ReceiveBuffer, n);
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
    if (role.isData) DataFileDone(socket, slot);
    else ControlFileDone(socket, slot);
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
    // A data file is being handed over (a close inside its host lookups may still hand on
    // waiting bytes): the connection takes no bytes meanwhile.
    if (Slots[slot].HandingOver) return;
    switch (Slots[slot].State) {
        case kAwaitSubcommand: AwaitSubcommand(socket, slot); break;
        case kReceivingControlFile: FileBytes(socket, slot, kControlRole); break;
        case kReceivingDataFile: FileBytes(socket, slot, kDataRole); break;
        default: break;
    }
}

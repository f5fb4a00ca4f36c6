// LPD request engine: the read event of an accepted connection and the daemon commands.
#include "server/engine.h"

#include "platform/win/text_case.h"

#include "server/connection_table.h"
#include "server/connections.h"
#include "server/engine_text.h"
#include "server/hosts.h"
#include "server/logs.h"
#include "server/reception.h"
#include "server/settings.h"
#include "shared/launcher_words.h"
#include "shared/text_bytes.h"

#include <cstring>
#include <exception>
#include <string_view>

namespace {

constexpr std::string_view kAllQueues = "ALL";
constexpr unsigned char kDumpAsNumberBelow = 20;   // bytes the trace dump writes as "(n)"

LineText gLine;   // the status, trace or log line being built

// The answers, each sent in one Send.
constexpr std::string_view kNotImplementedPrint = "Command not implemented: Print any waiting jobs.\r\n";
constexpr std::string_view kNotImplementedRemove = "Command not implemented: Remove jobs.\r\n";
constexpr std::string_view kConnectionRefused = "Connection refused.\r\n";
constexpr std::string_view kNoSuchQueue = "No such queue. Connection closed.\r\n";
constexpr std::string_view kServerUp = "Server is up and accepting connections.\r\n";
constexpr std::string_view kNoEntries = "No entries.\r\n";
constexpr std::string_view kDefinedQueues = "Defined queues:\r\n";
constexpr std::string_view kShortRule = "----------------\r\n";
constexpr std::string_view kLongHeader = "Queue = Launcher; Driver ; Port ; Options\r\n";
constexpr std::string_view kLongRule = "--------------------------------------------\r\n";
constexpr std::string_view kErrorInCommand = "Error in command.\r\n";

// 'Row' - one answer text of at most 255 characters in fixed storage.
struct Row {
    char bytes[kTextMax];
    int length = 0;
    // 'Add()' - appends a part; what passes the 255th character is cut.
    Row& Add(std::string_view part) {
        int room = kTextMax - length;
        int count = static_cast<int>(part.size()) < room ? static_cast<int>(part.size()) : room;
        std::memcpy(bytes + length, part.data(), static_cast<size_t>(count));
        length += count;
        return *this;
    }
};

// 'SendText()' - hands one text to the connection in one Send.
void SendText(LpdSocket& socket, std::string_view text) {
    socket.Send(text.data(), static_cast<int>(text.size()));
}

// 'StillHolds()' - whether the slot still belongs to the connection with this handle (the idle
// sweep may end it while a host lookup runs the message loop).
bool StillHolds(int slot, int handle) {
    return handle != -1 && Slots[slot].ConnectionHandle == handle;
}

// 'Refuse()' - ends the connection with one answer text.
void Refuse(LpdSocket& socket, int slot, std::string_view text) {
    ReleaseSlot(slot);
    SendText(socket, text);
    socket.Close(WaitingBytes::Drop);
}

// 'TakeOperand()' - appends the bytes of a read to QueueName, up to a NUL and 255 characters.
void TakeOperand(int slot, const char* bytes, int count, bool fresh) {
    ConnectionSlot& s = Slots[slot];
    if (fresh) s.QueueName.clear();
    const void* nul = std::memchr(bytes, 0, static_cast<size_t>(count));
    if (nul != nullptr) count = static_cast<int>(static_cast<const char*>(nul) - bytes);
    int room = kTextMax - static_cast<int>(s.QueueName.size());
    if (count > room) count = room;
    if (count > 0) s.QueueName.append(bytes, static_cast<size_t>(count));
}

// 'IsAllQueues()' - whether an operand is ALL in any letter case.
bool IsAllQueues(std::string_view name) { return win::SameTextAZ(name, kAllQueues); }

// 'FindQueue()' - number 1 to 10 of the first queue of that name, or -1.
int FindQueue(std::string_view name) {
    if (name.empty()) return -1;
    for (int q = 1; q <= kQueueCount; ++q)
        if (win::SameTextAZ(QueueTable[q].name, name)) return q;
    return -1;
}

// 'LookupQueue()' - resolves QueueName and copies the queue's settings into the slot.
bool LookupQueue(int slot, int& index) {
    ConnectionSlot& s = Slots[slot];
    if (IsAllQueues(s.QueueName)) return true;
    int q = FindQueue(s.QueueName);
    if (q == -1) {
        index = -1;
        return false;
    }
    const QueueDefinition& queue = QueueTable[q];
    s.QueueName = queue.name;
    s.Launcher = queue.launch;
    s.Driver = queue.driver;
    PrinterNameToWord(s.Driver);
    s.PrinterPort = queue.port;
    s.LaunchOptions = queue.options;
    index = q;
    s.QueueIndex = static_cast<std::int16_t>(q);
    return true;
}

// 'ReceiveJobCommand()' - command 2: collects the line, checks host and queue, acknowledges.
void ReceiveJobCommand(LpdSocket& socket, int slot, int handle) {
    ConnectionSlot& s = Slots[slot];
    const int n = s.ReadCount;
    s.ControlComplete = false;
    s.DataComplete = false;

    // A line that goes on in the next read.
    if (s.ReceiveBuffer[n - 1] != kLf) {
        if (!s.CommandContinues) TakeOperand(slot, s.ReceiveBuffer + 1, n - 1, true);
        else TakeOperand(slot, s.ReceiveBuffer, n, false);
        s.CommandContinues = true;
        return;
    }
    if (!s.CommandContinues) {
        Trace("Command: Receiving a printer job.");
        TakeOperand(slot, s.ReceiveBuffer + 1, n - 2, true);
    } else {
        TakeOperand(slot, s.ReceiveBuffer, n - 1, false);
    }

    // The host check; the lookup may let the idle sweep end the connection.
    std::string host = socket.PeerHostName();
    if (!StillHolds(slot, handle)) return;
    if (!HostAllowed(host)) {
        Trace("Invalid host: Not in hosts.lpd. Closing connection");
        SetStatus("Connection refused.");
        Refuse(socket, slot, kConnectionRefused);
        return;
    }

    // The queue.
    int index = -1;
    if (IsAllQueues(s.QueueName) || !LookupQueue(slot, index)) {
        Trace("Invalid queue. Closing connection");
        SetStatus("LPR failed. Reason: No such queue!");
        Refuse(socket, slot, kNoSuchQueue);
        return;
    }

    // Accepted: the job's subcommands come next.
    Trace("Sending ACK.");
    s.CommandContinues = false;
    s.LineLength = 0;
    s.State = kAwaitSubcommand;
    socket.Send(&AckByte, 1);
}

// 'SendQueueState()' - the answer rows for one queue or for ALL, each in one Send.
void SendQueueState(LpdSocket& socket, bool longForm, bool all, int index) {
    if (!longForm && !all) {
        SendText(socket, kNoEntries);
    } else if (!longForm) {
        SendText(socket, kDefinedQueues);
        SendText(socket, kShortRule);
        for (int q = 1; q <= kQueueCount; ++q) {
            if (QueueTable[q].name.empty()) continue;
            Row row;
            row.Add(QueueTable[q].name).Add(kCrLf);
            SendText(socket, std::string_view(row.bytes, static_cast<size_t>(row.length)));
        }
    } else if (!all) {
        const QueueDefinition& queue = QueueTable[index];
        Row row;
        row.Add("Queue: ").Add(queue.name).Add(kCrLf);
        row.Add("Launcher: ").Add(queue.launch).Add(kCrLf);
        row.Add("Driver: ").Add(queue.driver).Add(kCrLf);
        row.Add("Port: ").Add(queue.port).Add(kCrLf);
        row.Add(".....STATUS.....").Add(kCrLf);
        row.Add("No entries.").Add(kCrLf);
        SendText(socket, std::string_view(row.bytes, static_cast<size_t>(row.length)));
    } else {
        SendText(socket, kLongHeader);
        SendText(socket, kLongRule);
        for (int q = 1; q <= kQueueCount; ++q) {
            const QueueDefinition& queue = QueueTable[q];
            if (queue.name.empty()) continue;
            Row row;
            row.Add(queue.name).Add(" = ").Add(queue.launch).Add(" ; ").Add(queue.driver);
            row.Add(" ; ").Add(queue.port).Add(" ; ").Add(queue.options).Add(kCrLf);
            SendText(socket, std::string_view(row.bytes, static_cast<size_t>(row.length)));
        }
    }
}

// 'QueueStateCommand()' - commands 3 and 4: log, host check, the answer, close.
void QueueStateCommand(LpdSocket& socket, int slot, int handle, bool longForm) {
    ConnectionSlot& s = Slots[slot];
    Trace(longForm ? "Command: lpq (#4)." : "Command: lpq (#3).");
    SetStatus("LPQ received!");
    if (UseLogFile) {
        std::string host = socket.PeerHostName();
        gLine.Reset("Conn: ").Add(ConnectionsServed).Add(" from ").Add(host);
        gLine.Add(longForm ? ", Long LPQ, " : ", Short LPQ, ").Add(DateText()).Add(", ").Add(TimeText());
        Log(gLine.str());
        FlushLog();
        if (!StillHolds(slot, handle)) return;
    }

    // The rest of the answer runs with the slot already free (a failed lookup ends the
    // connection through its error, as any other).
    ReleaseSlot(slot);
    std::string host = socket.PeerHostName();
    if (!HostAllowed(host)) {
        Trace("Invalid host: Not in hosts.lpd. Closing connection");
        SetStatus("Connection refused.");
        SendText(socket, kConnectionRefused);
        socket.Close(WaitingBytes::Drop);
        return;
    }
    SendText(socket, kServerUp);

    const int n = s.ReadCount;
    TakeOperand(slot, s.ReceiveBuffer + 1, n >= 2 ? n - 2 : 0, true);
    int index = -1;
    bool all = IsAllQueues(s.QueueName);
    if (!LookupQueue(slot, index)) {
        if (!longForm) Trace("No such queue. Closing connection");
        SetStatus("LPQ failed. Reason: No such queue!");
        SendText(socket, kNoSuchQueue);
        socket.Close(WaitingBytes::Drop);
        return;
    }
    SendQueueState(socket, longForm, all, index);
    Trace("Closing connection");
    socket.Close(WaitingBytes::Drop);
}

// 'DumpReceived()' - the bytes of one read on one trace line, bytes below 20 as "(n)", after
// a line "(RECEIVED)"; then the trace file is flushed.
void DumpReceived(const char* buffer, int count) {
    Trace("(RECEIVED)");
    gLine.Reset();
    for (int i = 0; i < count; ++i) {
        unsigned char byte = static_cast<unsigned char>(buffer[i]);
        if (byte < kDumpAsNumberBelow) gLine.Add("(").Add(static_cast<std::int64_t>(byte)).Add(")");
        else gLine.Add(std::string_view(buffer + i, 1));
    }
    gLine.Add("(LAST)");
    Trace(gLine.str());
    FlushTrace();
}

// 'ReadEvent()' - the read event's frame and what follows it.
void ReadEvent(LpdSocket& socket, const int handle) {
    // Find the connection's slot.
    Trace("Received a read event");
    const int slot = FindSlotBySocket(handle);
    if (slot == -1) {
        ReadPending = true;
        return;
    }
    ConnectionSlot& s = Slots[slot];
    const bool inUse = s.ConnectionHandle != -1;
    if (!inUse) Log("-1");
    ReadPending = false;
    s.LastActivity = CurrentDateTime();

    // Take what is waiting, at most one buffer.
    try {
        s.ReadCount = socket.Receive(s.ReceiveBuffer, static_cast<int>(sizeof s.ReceiveBuffer));
    } catch (const std::exception&) {
        if (inUse) ReleaseSlot(slot);
        SetStatus("Socket closed while received!");
        Log("Socket closed while received!");
        return;
    }
    if (s.ReadCount < 0) s.ReadCount = 0;
    if (s.ReadCount > static_cast<int>(sizeof s.ReceiveBuffer)) s.ReadCount = sizeof s.ReceiveBuffer;

    // Show and trace what came.
    SetStatus(gLine.Reset("Conn: ").Add(slot).Add(". Bytes received: ").Add(s.DataReceived).str());
    if (DebugLevel == 1 || DebugLevel == 2) {
        Trace(gLine.Reset("Received buffer: (Size = ").Add(s.ReadCount).Add(")").str());
        Trace(gLine.Reset("Data file received = ").Add(s.DataReceived).Add("; ")
                  .Add("Control file received = ").Add(s.ControlReceived).str());
    }
    if (DebugLevel == 2) DumpReceived(s.ReceiveBuffer, s.ReadCount);

    // A free slot matches only a closed socket: nothing more to do for it.
    if (!inUse) return;

    // Job reception goes on in every state but AwaitCommand.
    if (s.State != kAwaitCommand) {
        ContinueJob(socket, slot);
        return;
    }

    // A read without bytes carries no command: the connection stays as it is.
    if (s.ReadCount == 0) return;
    unsigned char code = static_cast<unsigned char>(s.ReceiveBuffer[0]);
    if (s.CommandContinues) code = kReceiveJob;
    switch (code) {
        case kPrintWaiting:
            Trace("Command: Print any waiting job. Closing connection.");
            Refuse(socket, slot, kNotImplementedPrint);
            break;
        case kReceiveJob:
            ReceiveJobCommand(socket, slot, handle);
            break;
        case kQueueStateShort:
            QueueStateCommand(socket, slot, handle, false);
            break;
        case kQueueStateLong:
            QueueStateCommand(socket, slot, handle, true);
            break;
        case kRemoveJobs:
            Trace("Command: Remove jobs. Closing connection.");
            Refuse(socket, slot, kNotImplementedRemove);
            break;
        default:
            Trace("Error in command.");
            Refuse(socket, slot, kErrorInCommand);
            break;
    }
}
}  // namespace

void ServerRead(LpdSocket& socket) {
    const int handle = socket.SocketHandle();
    try {
        ReadEvent(socket, handle);
    } catch (const std::exception& error) {
        EndAfterError(socket, handle, error);
    }
}

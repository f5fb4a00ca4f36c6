// The client's RFC 1179 protocol: the start of an operation, the events of its connection, and
// the print job's state machine that the read and write events drive once the server has
// accepted the receive-job command: the control file, the data file in chunks of 2000 bytes,
// each file followed by an AckByte, the server's acknowledgement of the data before the job
// counts as printed, and the refusal of any step.
#include "client/lpr_session.h"

#include "client/control_file.h"
#include "client/settings.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "shared/lpd_protocol.h"

#include <algorithm>
#include <string>

namespace {

// Notices of the connect and of the job.
constexpr char kSocketError[] = "Socket error: ";
constexpr char kCommandSent[] = "Command sent!";
constexpr char kRefused[] = "The server dont accept your printer job!";
constexpr char kCannotOpen[] = "I can not open the file to send!";
constexpr char kCannotRead[] = "I can not read the whole file to send! The job is cancelled.";
constexpr char kCannotDelete[] = "I can not delete the printed file!";
constexpr char kPrintedOk[] = "Printed Ok!";

// Status texts, shown always.
constexpr char kServerClosed[] = "Server closed connection!";
constexpr char kSocketTimeOut[] = "Socket time out.";

// Debug texts of the events.
constexpr char kWriteEvent[] = "Write event received.";
constexpr char kReadEvent[] = "Read event received.";
constexpr char kConnectEvent[] = "Connect event received.";
constexpr char kDisconnectEvent[] = "Disconnect event received.";

// Debug texts of the job.
constexpr char kControlLineSent[] = "Control line: ";
constexpr char kBytesSended[] = " bytes sended.";
constexpr char kBytesSendedOf[] = " bytes sended of ";
constexpr char kAckSent[] = "Sended acknowledgment";
constexpr char kBytesSent[] = "Bytes sent: ";

// The info codes' texts, by code.
constexpr const char* kInfoTexts[] = {
    "Inactive.",                   // infoInactive
    "Looking up server.",          // infoLookingUp
    "Connecting to server.",       // infoConnecting
    "Connected to server.",        // infoConnected
    "Listen.",                     // infoListen
    "Receiving data from server.", // infoReceiving
    "Sending data to server.",     // infoSending
    "Closed connection!.",         // infoClosed
    "Time Out!.",                  // infoTimeOut
    "Accept!.",                    // infoAccept
    "No such socket!.",            // infoNoSuchSocket
};
constexpr int kInfoTextCount = sizeof kInfoTexts / sizeof kInfoTexts[0];

constexpr int kLookupTimeOutSeconds = 30;   // allowed for each host or service lookup

const unsigned char kAckElement[] = {AckByte};

}  // namespace

LprSession::LprSession(LprView& view, LprConnector& connector) : View(view), Connector(connector) {}

LprSession::~LprSession()
{
    CloseTransferHandle();
}

// ---- The operations ----

// 'LprSession::ShowStatus()' - the text into the status line.
void LprSession::ShowStatus(const std::string& text)
{
    View.ShowStatus(text);
}

// 'LprSession::ShowDebug()' - the status line, when the debug setting is on.
void LprSession::ShowDebug(const std::string& text)
{
    if (ClientSettings.debug)
        ShowStatus(text);
}

void LprSession::StartOperation(std::int16_t operation)
{
    if (Connector.Connected())
        return;
    View.TakeOperationTexts(operation);
    if (const char* failed = FailedCheck(operation)) {
        View.ShowNotice(failed);
        return;
    }
    OpenOperation(operation);
}

// 'LprSession::OpenOperation()' - the common end of a start whose checks passed: buttons off,
// memo cleared, the connection opened; a failed open brings the buttons back with its message.
void LprSession::OpenOperation(std::int16_t operation)
{
    View.DisableOperationButtons();
    View.ClearMemo();
    try {
        CurrentOperation = operation;
        if (operation == PrintJob)
            JobState = AwaitJobAck;
        JobCommandSent = false;
        DataAckedBeforeAckByte = false;
        Elements.DropPendingElement();
        // The port's 16 bits, as WinSock takes them.
        Connector.Open(ClientSettings.server, static_cast<std::uint16_t>(ClientSettings.port), kLookupTimeOutSeconds);
    } catch (const winsock::ESockError& error) {
        View.EnableOperationButtons();
        View.ShowNotice(error.Message());
    }
}

// 'LprSession::EndingOnSocketError()' - runs an event's steps. When a send or receive in them
// fails, the socket layer has closed the connection and no disconnect event follows: the job's
// file is closed, its wait ends and the buttons come back before the error goes on to the
// error box.
void LprSession::EndingOnSocketError(const std::function<void()>& steps)
{
    try {
        steps();
    } catch (const winsock::ESockError&) {
        CloseTransferHandle();
        StopPrintedAckWait();
        View.EnableOperationButtons();
        throw;
    }
}

void LprSession::ConnectEvent(LprSocket& Socket)
{
    // On success the request follows on the write event; a failure brings the buttons back
    // with its number.
    ShowDebug(kConnectEvent);
    if (Socket.LastError() == 0)
        return;
    View.EnableOperationButtons();
    View.ShowNotice(kSocketError + std::to_string(Socket.LastError()));
    Socket.Close();
}

void LprSession::DisconnectEvent(LprSocket& Socket)
{
    // The normal end of a listing or removal, or a finished job: bytes still waiting go to the
    // read event first, then the buttons come back.
    ShowDebug(kDisconnectEvent);
    ShowStatus(kServerClosed);
    EndingOnSocketError([&] {
        if (CurrentOperation == PrintJob && JobDisconnected(Socket))
            return;
        Connector.Close();
        View.EnableOperationButtons();
    });
}

void LprSession::ReadEvent(LprSocket& Socket)
{
    // A print job's replies drive the job; the text of a listing or removal goes into the memo
    // piece after piece.
    if (&Socket != Connector.Current())
        return;
    ShowDebug(kReadEvent);
    EndingOnSocketError([&] {
        switch (CurrentOperation) {
        case PrintJob:
            JobRead(Socket);
            break;
        case ShortQueue:
        case LongQueue:
        case RemoveJob:
            LastReply = Socket.ReceiveText();
            View.AppendServerText(LastReply);
            break;
        default:
            break;   // Start Queue reads no reply
        }
    });
}

void LprSession::TimeOutEvent(LprSocket& Socket)
{
    // The failed lookup's error follows from Open.
    ShowStatus(kSocketTimeOut);
    Socket.Close();
    View.EnableOperationButtons();
}

void LprSession::WriteEvent(LprSocket& Socket)
{
    // The request of the operation (on every write event; a print job's command only while it
    // waits for its acknowledgement), and Start Queue ends right after its request.
    if (&Socket != Connector.Current())
        return;
    ShowDebug(kWriteEvent);
    EndingOnSocketError([&] {
        switch (CurrentOperation) {
        case PrintJob:
            JobWrite(Socket);
            break;
        case ShortQueue:
        case LongQueue:
        case RemoveJob:
            Socket.SendText(RequestLine(CurrentOperation));
            break;
        case StartQueue:
            Socket.SendText(RequestLine(CurrentOperation));
            Socket.Close();
            View.AddMemoLine(kCommandSent);
            View.EnableOperationButtons();
            break;
        default:
            break;
        }
    });
}

void LprSession::InfoEvent(int icode)
{
    // With the debug setting on, the progress code's text.
    if (icode >= 0 && icode < kInfoTextCount)
        ShowDebug(kInfoTexts[icode]);
}

// ---- The print job ----

// 'LprSession::CloseTransferHandle()' - the data file closed, when it is open.
void LprSession::CloseTransferHandle()
{
    if (TransferHandle == HFILE_ERROR)
        return;
    _lclose(TransferHandle);
    TransferHandle = HFILE_ERROR;
}

// 'LprSession::StopPrintedAckWait()' - the wait for the acknowledgement of the data has ended.
void LprSession::StopPrintedAckWait()
{
    View.WaitForPrintedAck(false);
}

// 'LprSession::JobRead()' - a reply of the server, by the job's state.
void LprSession::JobRead(LprSocket& Socket)
{
    if (ClosingOnRefusal) {
        LastReply = Socket.ReceiveText();
        View.AppendServerText(LastReply);
        return;
    }
    switch (JobState) {
    case AwaitJobAck:
    case AwaitControlAck:
    case AwaitControlFileAck:
    case AwaitDataAck: {
        // A reply counts only once the element it answers has gone out whole: bytes that come
        // before the receive-job command was sent, or while the rest of an element still
        // waits for the socket, answer nothing the server has, and refuse the job.
        LastReply = Socket.ReceiveText();
        const bool early = !JobCommandSent || Elements.ElementPending();
        if (early || !ReplyAccepted(JobState, LastReply)) {
            HandleRefusal(Socket, LastReply);
            return;
        }
        AcceptedReply(Socket);
        return;
    }
    case SendingData:
        return;   // the transfer goes on by write events alone
    case AwaitPrintedAck:
        PrintedAckRead(Socket);
        return;
    case JobSent:
        if (Socket.BytesAvailable() > 0)
            LastReply = Socket.ReceiveText();
        View.EnableOperationButtons();
        return;
    default:
        return;
    }
}

// 'LprSession::AcceptedReply()' - the step that follows an accepted acknowledgement.
void LprSession::AcceptedReply(LprSocket& Socket)
{
    switch (JobState) {
    case AwaitJobAck: {
        // The job's number, names and control file, then the control-file subcommand.
        JobNumber = NextJobNumber(JobNumber);
        ControlFileName = MakeControlFileName();
        DataFileName = MakeDataFileName();
        ControlLength = BuildControlFile(ControlBuffer);
        std::string line = SubcommandLine(kReceiveControlFile, ControlLength, ControlFileName);
        JobState = AwaitControlAck;
        int taken = Elements.SendElement(Socket, line);
        ShowDebug(kControlLineSent + std::to_string(taken) + kBytesSended);
        return;
    }
    case AwaitControlAck: {
        // The control file and its AckByte.
        int taken = Elements.SendElement(Socket, ControlBuffer, ControlLength);
        ShowDebug(std::to_string(taken) + kBytesSendedOf + std::to_string(ControlLength));
        Elements.SendElement(Socket, kAckElement, sizeof kAckElement);
        ShowDebug(kAckSent);
        JobState = AwaitControlFileAck;
        return;
    }
    case AwaitControlFileAck: {
        // The data-file subcommand with the file's true size.
        DataFileSize = SizeOfFileToPrint();
        int taken = Elements.SendElement(Socket, SubcommandLine(kReceiveDataFile, DataFileSize, DataFileName));
        ShowDebug(std::to_string(taken) + kBytesSended);
        JobState = AwaitDataAck;
        return;
    }
    case AwaitDataAck:
        // The data file.
        TransferHandle = _lopen(FileToPrint.c_str(), OF_READ);
        if (TransferHandle == HFILE_ERROR) {
            Socket.Close();
            View.ShowNotice(kCannotOpen);
            View.EnableOperationButtons();
            return;
        }
        TotalSent = 0;
        WaitingBeforeLastByte = 0;
        View.ShowProgressText();
        SendDataChunks(Socket);
        return;
    default:
        return;
    }
}

// 'LprSession::JobWrite()' - the connection can send: first the rest of an element the socket
// took in part; then the receive-job command, or the data that paused.
void LprSession::JobWrite(LprSocket& Socket)
{
    if (Elements.ElementPending()) {
        // An empty file's AckByte is its data's last byte: bytes that wait before it goes out
        // came while the data was still going out.
        if (EmptyFileAckWaits() && Socket.BytesAvailable() > 0) {
            RefuseEarlyBytes(Socket);
            return;
        }
        Elements.SendPendingElement(Socket);
        if (DataAckedBeforeAckByte && !Elements.ElementPending()) {
            StopPrintedAckWait();
            CompleteJob(Socket);
        }
        return;
    }
    switch (JobState) {
    case AwaitJobAck:
        JobCommandSent = true;
        Elements.SendElement(Socket, RequestLine(PrintJob));
        return;
    case SendingData:
        SendDataChunks(Socket);
        return;
    case JobSent:
        if (Socket.BytesAvailable() > 0)
            LastReply = Socket.ReceiveText();
        return;
    default:
        return;
    }
}

// 'LprSession::SendDataChunks()' - chunks of the data file, as long as the socket takes them,
// from byte TotalSent on and never past the announced size; pauses when the socket would
// block; a file that ends or fails to read before its size is sent abandons the job.
void LprSession::SendDataChunks(LprSocket& Socket)
{
    for (;;) {
        const std::int64_t left = DataFileSize - TotalSent;
        const UINT wanted = static_cast<UINT>(std::min<std::int64_t>(left, kChunkSize));
        UINT read = 0;
        if (wanted > 0) {
            read = _lread(TransferHandle, ChunkBuffer, wanted);
            if (read == static_cast<UINT>(HFILE_ERROR) || read == 0) {
                AbandonTransfer(Socket);
                return;
            }
        }
        // What waits before the send that offers the data's last byte (once per job, and again
        // only when a send took part of the last chunk).
        if (read > 0 && TotalSent + read == DataFileSize)
            WaitingBeforeLastByte = Socket.BytesAvailable();
        const int taken = read > 0 ? Socket.Send(ChunkBuffer, static_cast<int>(read)) : 0;
        TotalSent += taken;
        ShowDebug(kBytesSent + std::to_string(TotalSent));
        View.ShowProgress(PercentSent(TotalSent, DataFileSize));
        if (TotalSent == DataFileSize) {
            FinishJob(Socket);
            return;
        }
        if (Socket.SocketHandle() < 0) {
            // The connection is gone (a send on a closed socket takes nothing).
            CloseTransferHandle();
            View.EnableOperationButtons();
            return;
        }
        const bool blocked = Socket.LastError() == winsock::WSAEWOULDBLOCK;
        if (blocked || static_cast<UINT>(taken) < read) {
            // The rest of the chunk is read again, at once or on the next write event.
            if (win::Seek64(TransferHandle, TotalSent, FILE_BEGIN) != TotalSent) {
                AbandonTransfer(Socket);
                return;
            }
        }
        if (blocked) {
            JobState = SendingData;
            return;
        }
    }
}

// 'LprSession::AbandonTransfer()' - the file ended or failed before its announced size was
// sent: the connection is closed without the AckByte, so the server discards the job, and the
// user is told; the file is kept.
void LprSession::AbandonTransfer(LprSocket& Socket)
{
    CloseTransferHandle();
    Socket.Close(winsock::TCloseWaiting::Drop);
    View.EnableOperationButtons();
    View.ShowNotice(kCannotRead);
}

// 'LprSession::FinishJob()' - the whole data file is sent. Bytes the server sent while the
// data was still going out refuse the job, and the connection is closed without the AckByte,
// so the server discards the job; otherwise the AckByte, then the wait for the server's
// acknowledgement (bytes that came after the data's last byte are looked at now).
void LprSession::FinishJob(LprSocket& Socket)
{
    CloseTransferHandle();
    if (DataFileSize == 0)
        WaitingBeforeLastByte = Socket.BytesAvailable();
    JobState = AwaitPrintedAck;
    if (WaitingBeforeLastByte > 0) {
        RefuseEarlyBytes(Socket);
        return;
    }
    Elements.SendElement(Socket, kAckElement, sizeof kAckElement);
    ShowDebug(kAckSent);
    View.WaitForPrintedAck(true);
    if (Socket.SocketHandle() >= 0 && Socket.BytesAvailable() > 0)
        PrintedAckRead(Socket);
}

// 'LprSession::RefuseEarlyBytes()' - bytes of the server came before the data's last byte went
// out: they refuse the job, which is closed without the data's AckByte.
void LprSession::RefuseEarlyBytes(LprSocket& Socket)
{
    StopPrintedAckWait();
    LastReply = Socket.ReceiveText();
    HandleRefusal(Socket, LastReply);
}

// 'LprSession::EmptyFileAckWaits()' - the AckByte of an empty file, its data's last byte, still
// waits for the socket.
bool LprSession::EmptyFileAckWaits() const
{
    return JobState == AwaitPrintedAck && DataFileSize == 0 && Elements.ElementPending();
}

// 'LprSession::PrintedAckRead()' - the server's answer to the data file: 0x00 completes the
// job, once the AckByte after the data has gone out too (a server that acknowledges at the
// count answers before it; the job waits for the socket to take it). Anything else, a further
// answer after such a 0x00, and any answer before an empty file's AckByte has gone out, is a
// refusal.
void LprSession::PrintedAckRead(LprSocket& Socket)
{
    LastReply = Socket.ReceiveText();
    if (LastReply.empty())
        return;
    if (EmptyFileAckWaits() || DataAckedBeforeAckByte || !IsAck(LastReply)) {
        StopPrintedAckWait();
        HandleRefusal(Socket, LastReply);
        return;
    }
    if (Elements.ElementPending()) {
        DataAckedBeforeAckByte = true;
        return;
    }
    StopPrintedAckWait();
    CompleteJob(Socket);
}

// 'LprSession::CompleteJob()' - the server has the job: the connection ends through the
// disconnect event, the file is deleted when the settings ask for it, and the job counts as
// printed.
void LprSession::CompleteJob(LprSocket& Socket)
{
    JobState = JobSent;
    Connector.DoDisconnect(Socket);
    if (ClientSettings.deleteafterprinted && !win::DeleteFile(FileToPrint))
        View.ShowNotice(kCannotDelete);
    View.AddMemoLine(kPrintedOk);
    View.EnableOperationButtons();
}

// 'LprSession::JobDisconnected()' - the server closed the connection during the job. While the
// job waits for the acknowledgement of its data, that is a refusal; during the transfer the
// file is closed. True when the disconnect has been handled here.
bool LprSession::JobDisconnected(LprSocket& Socket)
{
    if (JobState == AwaitPrintedAck) {
        StopPrintedAckWait();
        HandleRefusal(Socket, "");
        return true;
    }
    CloseTransferHandle();
    return false;
}

void LprSession::PrintedAckTimeOut()
{
    // No acknowledgement of the data in time: a refusal.
    StopPrintedAckWait();
    LprSocket* socket = Connector.Current();
    if (CurrentOperation != PrintJob || JobState != AwaitPrintedAck || socket == nullptr || !socket->Connected())
        return;
    HandleRefusal(*socket, "");
}

// 'LprSession::HandleRefusal()' - a reply the job does not accept: its text into the memo, the
// connection closed (waiting bytes first go to the read event, which shows them in the memo
// and refuses nothing again), the buttons back, and one notice however long the text.
void LprSession::HandleRefusal(LprSocket& Socket, const std::string& reply)
{
    View.AppendServerText(reply);
    ClosingOnRefusal = true;
    try {
        Socket.Close();
    } catch (...) {
        ClosingOnRefusal = false;
        throw;
    }
    ClosingOnRefusal = false;
    View.EnableOperationButtons();
    View.ShowNotice(kRefused);
}

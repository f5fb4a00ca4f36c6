// Module Umain of EBBSTONE, its print job: the state machine that the read and write events
// drive once the server has accepted the receive-job command: the control file, the data file
// in chunks of 2000 bytes, each file followed by an AckByte, the server's acknowledgement of
// the data before the job counts as printed, and the refusal of any step.
#include "client/job.h"

#include "client/control_file.h"
#include "client/operations.h"
#include "client/settings.h"
#include "client/umain.h"
#include "client/whole_send.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/dos_errors.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "shared/text_bytes.h"

#include <algorithm>
#include <string>

std::int16_t JobState = 0;
std::int64_t DataFileSize = 0;
std::int64_t TotalSent = 0;
HFILE TransferHandle = HFILE_ERROR;
char ChunkBuffer[kChunkSize];

namespace {

// Bytes of the server that were already waiting right before the data's last byte was handed
// to the socket (for an empty file, before its AckByte): they came while the data was still
// going out, so none of them can acknowledge it.
int WaitingBeforeLastByte = 0;

// While a refusal closes the connection: the bytes still waiting go into the memo, piece by
// piece, and refuse nothing again.
bool ClosingOnRefusal = false;

constexpr std::int16_t kLastJobNumber = 999;
constexpr long kAllSent = 100;   // the gauge of a file that has gone out whole

// Notices of the job.
constexpr char kRefused[] = "The server dont accept your printer job!";
constexpr char kCannotOpen[] = "I can not open the file to send!";
constexpr char kCannotRead[] = "I can not read the whole file to send! The job is cancelled.";
constexpr char kCannotDelete[] = "I can not delete the printed file!";
constexpr char kPrintedOk[] = "Printed Ok!";

// Debug texts of the job.
constexpr char kControlLineSent[] = "Control line: ";
constexpr char kBytesSended[] = " bytes sended.";
constexpr char kBytesSendedOf[] = " bytes sended of ";
constexpr char kAckSent[] = "Sended acknowledgment";
constexpr char kBytesSent[] = "Bytes sent: ";

// 'IsAck()' - the reply is exactly the one byte 0x00.
bool IsAck(const std::string& reply)
{
    return reply.size() == 1 && static_cast<unsigned char>(reply[0]) == AckByte;
}

// 'SubcommandLine()' - code, count in decimal, a blank, the file's name, LF.
std::string SubcommandLine(char code, std::int64_t count, const std::string& name)
{
    return code + std::to_string(count) + kBlank + name + kLf;
}

// 'SizeOfFileToPrint()' - the file's size, taken with it opened for reading only and closed
// again at once; an input/output error when it cannot be opened.
std::int64_t SizeOfFileToPrint()
{
    HFILE file = _lopen(FileToPrint.c_str(), OF_READ);
    if (file == HFILE_ERROR)
        throw vcl::EInOutError(win::FileExists(FileToPrint) ? win::kAccessDenied : win::kFileNotFound);
    std::int64_t size = win::Seek64(file, 0, FILE_END);
    _lclose(file);
    if (size < 0)
        throw vcl::EInOutError(win::kReadFault);
    return size;
}

const unsigned char kAckElement[] = {AckByte};

}  // namespace

bool ReplyAccepted(std::int16_t state, const std::string& reply)
{
    if (state == AwaitControlFileAck || state == AwaitDataAck)
        return reply.empty() || IsAck(reply);
    return IsAck(reply);
}

std::int16_t NextJobNumber(std::int16_t number)
{
    return number >= kLastJobNumber ? 0 : static_cast<std::int16_t>(number + 1);
}

long PercentSent(std::int64_t sent, std::int64_t size)
{
    if (size <= 0 || sent >= size)
        return kAllSent;
    if (sent <= 0)
        return 0;
    return static_cast<long>(static_cast<__int128>(sent) * kAllSent / size);   // 128 bits: no overflow
}

// 'TFMain::CloseTransferHandle()' - the data file closed, when it is open.
void TFMain::CloseTransferHandle()
{
    if (TransferHandle == HFILE_ERROR)
        return;
    _lclose(TransferHandle);
    TransferHandle = HFILE_ERROR;
}

// 'TFMain::StopPrintedAckWait()' - the wait for the acknowledgement of the data has ended.
void TFMain::StopPrintedAckWait()
{
    PrintedAckTimer->SetEnabled(false);
}

// 'TFMain::JobRead()' - a reply of the server, by the job's state.
void TFMain::JobRead(winsock::TSocket* Socket)
{
    if (ClosingOnRefusal) {
        LastReply = Socket->ReceiveText();
        AppendServerText(LastReply);
        return;
    }
    switch (JobState) {
    case AwaitJobAck:
    case AwaitControlAck:
    case AwaitControlFileAck:
    case AwaitDataAck:
        LastReply = Socket->ReceiveText();
        if (!ReplyAccepted(JobState, LastReply)) {
            HandleRefusal(Socket, LastReply);
            return;
        }
        AcceptedReply(Socket);
        return;
    case SendingData:
        return;   // the transfer goes on by write events alone
    case AwaitPrintedAck:
        PrintedAckRead(Socket);
        return;
    case JobSent:
        if (Socket->BytesAvailable() > 0)
            LastReply = Socket->ReceiveText();
        EnableOperationButtons();
        return;
    default:
        return;
    }
}

// 'TFMain::AcceptedReply()' - the step that follows an accepted acknowledgement.
void TFMain::AcceptedReply(winsock::TSocket* Socket)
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
        int taken = SendElement(Socket, line);
        ShowDebug(kControlLineSent + std::to_string(taken) + kBytesSended);
        return;
    }
    case AwaitControlAck: {
        // The control file and its AckByte.
        int taken = SendElement(Socket, ControlBuffer, ControlLength);
        ShowDebug(std::to_string(taken) + kBytesSendedOf + std::to_string(ControlLength));
        SendElement(Socket, kAckElement, sizeof kAckElement);
        ShowDebug(kAckSent);
        JobState = AwaitControlFileAck;
        return;
    }
    case AwaitControlFileAck: {
        // The data-file subcommand with the file's true size.
        DataFileSize = SizeOfFileToPrint();
        int taken = SendElement(Socket, SubcommandLine(kReceiveDataFile, DataFileSize, DataFileName));
        ShowDebug(std::to_string(taken) + kBytesSended);
        JobState = AwaitDataAck;
        return;
    }
    case AwaitDataAck:
        // The data file.
        TransferHandle = _lopen(FileToPrint.c_str(), OF_READ);
        if (TransferHandle == HFILE_ERROR) {
            Socket->Close();
            vcl::ShowMessage(kCannotOpen);
            EnableOperationButtons();
            return;
        }
        TotalSent = 0;
        WaitingBeforeLastByte = 0;
        Gauge1->SetShowText(true);
        SendDataChunks(Socket);
        return;
    default:
        return;
    }
}

// 'TFMain::JobWrite()' - the connection can send: first the rest of an element the socket
// took in part; then the receive-job command, or the data that paused.
void TFMain::JobWrite(winsock::TSocket* Socket)
{
    if (ElementPending()) {
        SendPendingElement(Socket);
        return;
    }
    switch (JobState) {
    case AwaitJobAck:
        SendElement(Socket, RequestLine(PrintJob));
        return;
    case SendingData:
        SendDataChunks(Socket);
        return;
    case JobSent:
        if (Socket->BytesAvailable() > 0)
            LastReply = Socket->ReceiveText();
        return;
    default:
        return;
    }
}

// 'TFMain::SendDataChunks()' - chunks of the data file, as long as the socket takes them,
// from byte TotalSent on and never past the announced size; pauses when the socket would
// block; a file that ends or fails to read before its size is sent abandons the job.
void TFMain::SendDataChunks(winsock::TSocket* Socket)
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
            WaitingBeforeLastByte = Socket->BytesAvailable();
        const int taken = read > 0 ? Socket->Send(ChunkBuffer, static_cast<int>(read)) : 0;
        TotalSent += taken;
        ShowDebug(kBytesSent + std::to_string(TotalSent));
        Gauge1->SetProgress(PercentSent(TotalSent, DataFileSize));
        if (TotalSent == DataFileSize) {
            FinishJob(Socket);
            return;
        }
        if (Socket->SocketHandle() < 0) {
            // The connection is gone (a send on a closed socket takes nothing).
            CloseTransferHandle();
            EnableOperationButtons();
            return;
        }
        const bool blocked = Socket->LastError() == winsock::WSAEWOULDBLOCK;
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

// 'TFMain::AbandonTransfer()' - the file ended or failed before its announced size was sent:
// the connection is closed without the AckByte, so the server discards the job, and the user
// is told; the file is kept.
void TFMain::AbandonTransfer(winsock::TSocket* Socket)
{
    CloseTransferHandle();
    Socket->Close(winsock::TCloseWaiting::Drop);
    EnableOperationButtons();
    vcl::ShowMessage(kCannotRead);
}

// 'TFMain::FinishJob()' - the whole data file is sent. Bytes the server sent while the data was
// still going out refuse the job, and the connection is closed without the AckByte, so the
// server discards the job; otherwise the AckByte, then the wait for the server's
// acknowledgement (bytes that came after the data's last byte are looked at now).
void TFMain::FinishJob(winsock::TSocket* Socket)
{
    CloseTransferHandle();
    if (DataFileSize == 0)
        WaitingBeforeLastByte = Socket->BytesAvailable();
    JobState = AwaitPrintedAck;
    if (WaitingBeforeLastByte > 0) {
        LastReply = Socket->ReceiveText();
        HandleRefusal(Socket, LastReply);
        return;
    }
    SendElement(Socket, kAckElement, sizeof kAckElement);
    ShowDebug(kAckSent);
    PrintedAckTimer->SetEnabled(true);
    if (Socket->SocketHandle() >= 0 && Socket->BytesAvailable() > 0)
        PrintedAckRead(Socket);
}

// 'TFMain::PrintedAckRead()' - the server's answer to the data file: 0x00 completes the job;
// anything else is a refusal.
void TFMain::PrintedAckRead(winsock::TSocket* Socket)
{
    LastReply = Socket->ReceiveText();
    if (LastReply.empty())
        return;
    StopPrintedAckWait();
    if (!IsAck(LastReply)) {
        HandleRefusal(Socket, LastReply);
        return;
    }
    CompleteJob(Socket);
}

// 'TFMain::CompleteJob()' - the server has the job: the connection ends through the disconnect
// event, the file is deleted when the settings ask for it, and the job counts as printed.
void TFMain::CompleteJob(winsock::TSocket* Socket)
{
    JobState = JobSent;
    ClientSocket1->DoDisconnect(Socket);
    if (ClientSettings.deleteafterprinted && !win::DeleteFile(FileToPrint))
        vcl::ShowMessage(kCannotDelete);
    memorec->Lines().Add(kPrintedOk);
    EnableOperationButtons();
}

// 'TFMain::JobDisconnected()' - the server closed the connection during the job. While the
// job waits for the acknowledgement of its data, that is a refusal; during the transfer the
// file is closed. True when the disconnect has been handled here.
bool TFMain::JobDisconnected(winsock::TSocket* Socket)
{
    if (JobState == AwaitPrintedAck) {
        StopPrintedAckWait();
        HandleRefusal(Socket, "");
        return true;
    }
    CloseTransferHandle();
    return false;
}

// 'TFMain::PrintedAckTimerTimer()' - no acknowledgement of the data in time: a refusal.
void TFMain::PrintedAckTimerTimer(vcl::TObject*)
{
    StopPrintedAckWait();
    winsock::TSocket* socket = ClientSocket1->Socket();
    if (CurrentOperation != PrintJob || JobState != AwaitPrintedAck || socket == nullptr || !socket->Connected())
        return;
    HandleRefusal(socket, "");
}

// 'TFMain::HandleRefusal()' - a reply the job does not accept: its text into the memo, the
// connection closed (waiting bytes first go to the read event, which shows them in the memo
// and refuses nothing again), the buttons back, and one notice however long the text.
void TFMain::HandleRefusal(winsock::TSocket* Socket, const std::string& reply)
{
    AppendServerText(reply);
    ClosingOnRefusal = true;
    try {
        Socket->Close();
    } catch (...) {
        ClosingOnRefusal = false;
        throw;
    }
    ClosingOnRefusal = false;
    EnableOperationButtons();
    vcl::ShowMessage(kRefused);
}

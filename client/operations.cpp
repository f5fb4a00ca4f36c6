// Module Umain of EBBSTONE, its operations: the handlers of the five operation buttons, the
// request line of each operation, and the events of the connection ClientSocket1 that an
// operation opens. The print job's own steps are the module job.
#include "client/operations.h"

#include "client/control_file.h"
#include "client/job.h"
#include "client/settings.h"
#include "client/umain.h"
#include "client/whole_send.h"
#include "platform/win/paths.h"
#include "shared/settings_values.h"
#include "shared/text_bytes.h"

#include <functional>
#include <string>

std::int16_t CurrentOperation = NoOperation;
std::string LastReply;

namespace {

// Notices of the start and of the connect.
constexpr char kNoSuchFile[] = "No such file.";
constexpr char kNeedServerAndQueue[] = "Error: I need the server and queue fields";
constexpr char kNeedAllFields[] = "Error: I need the server, queue, user and jobid fields";
constexpr char kSocketError[] = "Socket error: ";
constexpr char kCommandSent[] = "Command sent!";

// Status texts, shown always.
constexpr char kServerClosed[] = "Server closed connection!";
constexpr char kSocketTimeOut[] = "Socket time out.";

// Debug texts of the events.
constexpr char kWriteEvent[] = "Write event received.";
constexpr char kReadEvent[] = "Read event received.";
constexpr char kConnectEvent[] = "Connect event received.";
constexpr char kDisconnectEvent[] = "Disconnect event received.";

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
constexpr char kOneBlank[] = " ";

// 'CopyTexts()' - the combo texts into the working values: server and queue always, user and
// job id unless only those two are asked for.
void CopyTexts(const TFMain& form, bool userAndJobId)
{
    ClientSettings.queue = CountedText(form.CBQueue->Text());
    ClientSettings.server = CountedText(form.CBServer->Text());
    if (!userAndJobId)
        return;
    ClientSettings.user = CountedText(form.CBUser->Text());
    JobId = CountedText(form.CBJobID->Text());
}

// 'FailedCheck()' - the message of the first check of the operation that the copied values
// fail, or nullptr. "Not empty" means at least one character: a blank passes.
const char* FailedCheck(std::int16_t operation)
{
    if (operation == PrintJob && !win::FileExists(FileToPrint))
        return kNoSuchFile;
    const bool serverAndQueue = !ClientSettings.queue.empty() && !ClientSettings.server.empty();
    if (operation == RemoveJob)
        return serverAndQueue && !ClientSettings.user.empty() && !JobId.empty() ? nullptr : kNeedAllFields;
    return serverAndQueue ? nullptr : kNeedServerAndQueue;
}

}  // namespace

std::string RequestLine(std::int16_t operation)
{
    const std::string& queue = ClientSettings.queue;
    const bool withJobId = !JobId.empty() && JobId != kOneBlank;
    std::string line;
    switch (operation) {
    case PrintJob:
        line = kReceiveJob + queue;
        break;
    case ShortQueue:
        line = kQueueStateShort + queue + (withJobId ? kBlank + JobId : "");
        break;
    case LongQueue:
        line = kQueueStateLong + queue + (withJobId ? kBlank + JobId : "");
        break;
    case RemoveJob:
        line = kRemoveJobs + queue + kBlank + ClientSettings.user + kBlank + JobId;
        break;
    case StartQueue:
        line = kPrintWaiting + queue;
        break;
    default:
        return "";
    }
    return CountedText(line + kLf);
}

// 'TFMain::ShowStatus()' - the text into the status line's one section.
void TFMain::ShowStatus(const std::string& text)
{
    status->Sections(0)->SetText(text);
}

// 'TFMain::ShowDebug()' - the status line, when the debug setting is on.
void TFMain::ShowDebug(const std::string& text)
{
    if (ClientSettings.debug)
        ShowStatus(text);
}

// 'TFMain::OpenOperation()' - the common end of a start whose checks passed: buttons off,
// memo cleared, the connection opened; a failed open brings the buttons back with its message.
void TFMain::OpenOperation(std::int16_t operation)
{
    DisableOperationButtons();
    memorec->Clear();
    try {
        CurrentOperation = operation;
        if (operation == PrintJob)
            JobState = AwaitJobAck;
        DropPendingElement();
        ClientSocket1->SetHost(ClientSettings.server);
        ClientSocket1->SetPort(static_cast<std::uint16_t>(ClientSettings.port));   // the 16 bits, as WinSock takes them
        ClientSocket1->SetTimeOut(kLookupTimeOutSeconds);
        ClientSocket1->Open();
    } catch (const winsock::ESockError& error) {
        EnableOperationButtons();
        vcl::ShowMessage(error.Message());
    }
}

// 'TFMain::StartOperation()' - a button's start: nothing at all while connected; the texts
// remembered and copied, the checks in their order (a failure shows its message and changes
// nothing more), then the connection.
void TFMain::StartOperation(std::int16_t operation)
{
    if (ClientSocket1->Connected())
        return;
    RememberComboTexts();
    if (operation == PrintJob)
        FileToPrint = CountedText(EFile->Text());
    CopyTexts(*this, operation != StartQueue);
    if (const char* failed = FailedCheck(operation)) {
        vcl::ShowMessage(failed);
        return;
    }
    OpenOperation(operation);
}

// 'TFMain::BLprClick()' - LP&R: sends the file of EFile as a print job.
void TFMain::BLprClick(vcl::TObject*)
{
    StartOperation(PrintJob);
}

// 'TFMain::BshortlpqClick()' - &Short LPQ: the queue's jobs in short form.
void TFMain::BshortlpqClick(vcl::TObject*)
{
    StartOperation(ShortQueue);
}

// 'TFMain::BlonglpqClick()' - &Long LPQ: the queue's jobs in long form.
void TFMain::BlonglpqClick(vcl::TObject*)
{
    StartOperation(LongQueue);
}

// 'TFMain::BRemoveClick()' - Delete &Job: asks for the job of CBJobID to be removed.
void TFMain::BRemoveClick(vcl::TObject*)
{
    StartOperation(RemoveJob);
}

// 'TFMain::BStartQueueClick()' - Start &Queue: asks for the queue to be started; neither user
// nor job id is copied or checked.
void TFMain::BStartQueueClick(vcl::TObject*)
{
    StartOperation(StartQueue);
}

// 'TFMain::EndingOnSocketError()' - runs an event's steps. When a send or receive in them
// fails, the socket layer has closed the connection and no disconnect event follows: the job's
// file is closed, its wait ends and the buttons come back before the error goes on to the
// error box.
void TFMain::EndingOnSocketError(const std::function<void()>& steps)
{
    try {
        steps();
    } catch (const winsock::ESockError&) {
        CloseTransferHandle();
        StopPrintedAckWait();
        EnableOperationButtons();
        throw;
    }
}

// 'TFMain::ClientSocket1Connect()' - the connect of an operation has ended: on success the
// request follows on the write event; a failure brings the buttons back with its number.
void TFMain::ClientSocket1Connect(vcl::TObject*, winsock::TSocket* Socket)
{
    ShowDebug(kConnectEvent);
    if (Socket->LastError() == 0)
        return;
    EnableOperationButtons();
    vcl::ShowMessage(kSocketError + std::to_string(Socket->LastError()));
    Socket->Close();
}

// 'TFMain::ClientSocket1Disconnect()' - the server closed the connection (the normal end of a
// listing or removal), or a finished job ends it: bytes still waiting go to the read event
// first, then the buttons come back.
void TFMain::ClientSocket1Disconnect(vcl::TObject*, winsock::TSocket* Socket)
{
    ShowDebug(kDisconnectEvent);
    ShowStatus(kServerClosed);
    EndingOnSocketError([&] {
        if (CurrentOperation == PrintJob && JobDisconnected(Socket))
            return;
        ClientSocket1->Close();
        EnableOperationButtons();
    });
}

// 'TFMain::ClientSocket1Read()' - the server's bytes: a print job's replies drive the job; the
// text of a listing or removal goes into the memo piece after piece.
void TFMain::ClientSocket1Read(vcl::TObject*, winsock::TSocket* Socket)
{
    if (Socket != ClientSocket1->Socket())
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
            LastReply = Socket->ReceiveText();
            AppendServerText(LastReply);
            break;
        default:
            break;   // Start Queue reads no reply
        }
    });
}

// 'TFMain::ClientSocket1TimeOut()' - a host lookup outlasted the time-out; the failed lookup's
// error follows from Open.
void TFMain::ClientSocket1TimeOut(vcl::TObject*, winsock::TSocket* Socket)
{
    ShowStatus(kSocketTimeOut);
    Socket->Close();
    EnableOperationButtons();
}

// 'TFMain::ClientSocket1Write()' - the connection can send: the request of the operation (on
// every write event; a print job's command only while it waits for its acknowledgement), and
// Start Queue ends right after its request.
void TFMain::ClientSocket1Write(vcl::TObject*, winsock::TSocket* Socket)
{
    if (Socket != ClientSocket1->Socket())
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
            Socket->SendText(RequestLine(CurrentOperation));
            break;
        case StartQueue:
            Socket->SendText(RequestLine(CurrentOperation));
            Socket->Close();
            memorec->Lines().Add(kCommandSent);
            EnableOperationButtons();
            break;
        default:
            break;
        }
    });
}

// 'TFMain::ClientSocket1Info()' - with the debug setting on, the progress code's text.
void TFMain::ClientSocket1Info(vcl::TObject*, winsock::TSockInfo icode, winsock::TSocket*)
{
    if (icode >= 0 && icode < kInfoTextCount)
        ShowDebug(kInfoTexts[icode]);
}

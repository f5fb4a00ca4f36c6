// Module Umain of EBBSTONE: the main window, its start-up, the file chooser, Setup, About and
// Exit; the operation buttons, the events of ClientSocket1 and the wait for a job's data
// acknowledgement handed on to the session, which shows what it does on the window's controls.
#include "client/umain.h"

#include "client/control_file.h"
#include "client/operations.h"
#include "client/reserved_port.h"
#include "client/settings.h"
#include "client/usetup.h"
#include "shared/center_form.h"
#include "shared/settings_values.h"

TFMain* FMain = nullptr;
std::string LocalHost;
bool SetupCancelled = false;

namespace {

// The window: 544 by 386 pixels with its frame, which on Windows is 4 pixels on each side and a
// caption of 19 pixels above the client area.
constexpr char kCaption[] = "Ebbstone 1.0";
constexpr int kOuterWidth = 544;
constexpr int kOuterHeight = 386;
constexpr int kFrameSide = 4;
constexpr int kCaptionHeight = 19;
constexpr int kClientWidth = kOuterWidth - 2 * kFrameSide;                     // 536
constexpr int kClientHeight = kOuterHeight - kCaptionHeight - 2 * kFrameSide;  // 359

// Notices.
constexpr char kIniNotFound[] = "Warning: Ini file not found.";

// The file chooser.
constexpr char kFileFilter[] =
    "Text files (*.txt)|*.TXT|Postscript files (*.ps)|*.PS|Doc files (*.doc)|*.DOC|All files (*.*)|*.*";
constexpr int kTextFilesFilter = 1;
constexpr char kAnyExtension[] = "*";

// The about box's texts.
constexpr char kProductName[] = "Ebbstone ";
constexpr char kVersion[] = "1.0";
constexpr char kCopyright[] = "Copyright (c) 1996 the Ebbstone authors";
constexpr char kComments[] = "Contact: lpd-admin@localhost";

constexpr char kHostDot = '.';

// Places in the client area: left, top, width, height.
struct Place {
    int left, top, width, height;
};
constexpr Place kStatusPlace{8, 8, 352, 25};
constexpr Place kGaugePlace{368, 8, 160, 25};
constexpr int kLeftLabel = 8;        // labels of the left column of combo boxes
constexpr int kLeftField = 56;       // and their boxes
constexpr int kLeftWidth = 200;
constexpr int kRightLabel = 272;     // labels of the right column
constexpr int kRightField = 320;
constexpr int kRightWidth = 208;
constexpr int kComboHeight = 24;
constexpr int kServerRow = 41;
constexpr int kUserRow = 71;
constexpr int kLabelDrop = 4;        // a label's top below its box's top
constexpr Place kFileButtonPlace{8, 101, 41, 25};
constexpr Place kFileEditPlace{56, 101, 472, 25};
constexpr Place kMemoPlace{8, 133, 520, 150};
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;
constexpr int kButtonStep = 105;     // from one button's left to the next one's
constexpr int kOperationRow = 291;
constexpr int kOperationLeft = 8;
constexpr int kCloseRow = 324;
constexpr int kCloseLeft = 113;

}  // namespace

TFMain::TFMain(vcl::TComponent* AOwner) : vcl::TForm(AOwner)
{
    SetCaption(kCaption);
    SetClientSize(kClientWidth, kClientHeight);
    SetBorderStyle(vcl::bsSingle);
    SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);

    // The top row: the status line of one section and the gauge, green on gray.
    status = new vcl::THeaderControl(this);
    status->SetBounds(kStatusPlace.left, kStatusPlace.top, kStatusPlace.width, kStatusPlace.height);
    status->AddSection("", kStatusPlace.width);
    Gauge1 = new vcl::TGauge(this);
    Gauge1->SetBounds(kGaugePlace.left, kGaugePlace.top, kGaugePlace.width, kGaugePlace.height);
    Gauge1->SetForeColor(vcl::clGreen);
    Gauge1->SetBackColor(vcl::clGray);
    Gauge1->SetProgress(0);
    Gauge1->SetShowText(false);

    // The rows of server and queue, user and job id: editable combo boxes with their labels.
    auto combo = [this](vcl::TLabel*& label, const char* caption, int labelLeft, vcl::TComboBox*& box,
                        int left, int top, int width) {
        label = new vcl::TLabel(this);
        label->SetCaption(caption);
        label->SetLeft(labelLeft);
        label->SetTop(top + kLabelDrop);
        box = new vcl::TComboBox(this);
        box->SetStyle(vcl::csDropDown);
        box->SetBounds(left, top, width, kComboHeight);
    };
    combo(LServer, "Server:", kLeftLabel, CBServer, kLeftField, kServerRow, kLeftWidth);
    combo(LQueue, "Queue:", kRightLabel, CBQueue, kRightField, kServerRow, kRightWidth);
    combo(LUser, "User:", kLeftLabel, CBUser, kLeftField, kUserRow, kLeftWidth);
    combo(LJobID, "Job ID:", kRightLabel, CBJobID, kRightField, kUserRow, kRightWidth);

    // The file row, and the memo of the server's answers.
    BFile = new vcl::TButton(this);
    BFile->SetBounds(kFileButtonPlace.left, kFileButtonPlace.top, kFileButtonPlace.width, kFileButtonPlace.height);
    BFile->SetCaption("&File");
    BFile->OnClick = [this](vcl::TObject* s) { BFileClick(s); };
    EFile = new vcl::TEdit(this);
    EFile->SetBounds(kFileEditPlace.left, kFileEditPlace.top, kFileEditPlace.width, kFileEditPlace.height);
    memorec = new vcl::TMemo(this);
    memorec->SetBounds(kMemoPlace.left, kMemoPlace.top, kMemoPlace.width, kMemoPlace.height);
    memorec->SetReadOnly(true);
    memorec->SetScrollBars(vcl::ssBoth);
    memorec->SetWordWrap(false);
    memorec->SetFont({.Name = "Courier", .Size = 10});

    // The two rows of buttons, left to right.
    auto button = [this](const char* caption, int row, int left, int index, void (TFMain::*handler)(vcl::TObject*)) {
        auto* b = new vcl::TButton(this);
        b->SetBounds(left + index * kButtonStep, row, kButtonWidth, kButtonHeight);
        b->SetCaption(caption);
        b->OnClick = [this, handler](vcl::TObject* s) { (this->*handler)(s); };
        return b;
    };
    BRemove = button("Delete &Job", kOperationRow, kOperationLeft, 0, &TFMain::BRemoveClick);
    BStartQueue = button("Start &Queue", kOperationRow, kOperationLeft, 1, &TFMain::BStartQueueClick);
    Bshortlpq = button("&Short LPQ", kOperationRow, kOperationLeft, 2, &TFMain::BshortlpqClick);
    Blonglpq = button("&Long LPQ", kOperationRow, kOperationLeft, 3, &TFMain::BlonglpqClick);
    BLpr = button("LP&R", kOperationRow, kOperationLeft, 4, &TFMain::BLprClick);
    BExit = button("E&xit", kCloseRow, kCloseLeft, 0, &TFMain::BExitClick);
    BAbout = button("&About", kCloseRow, kCloseLeft, 1, &TFMain::BAboutClick);
    BSetup = button("S&etup", kCloseRow, kCloseLeft, 2, &TFMain::BSetupClick);

    // The connection of the operations and its six events.
    ClientSocket1 = std::make_unique<winsock::TClientSocket>();
    ClientSocket1->OnConnect = [this](vcl::TObject* s, winsock::TSocket* k) { ClientSocket1Connect(s, k); };
    ClientSocket1->OnDisconnect = [this](vcl::TObject* s, winsock::TSocket* k) { ClientSocket1Disconnect(s, k); };
    ClientSocket1->OnRead = [this](vcl::TObject* s, winsock::TSocket* k) { ClientSocket1Read(s, k); };
    ClientSocket1->OnTimeOut = [this](vcl::TObject* s, winsock::TSocket* k) { ClientSocket1TimeOut(s, k); };
    ClientSocket1->OnWrite = [this](vcl::TObject* s, winsock::TSocket* k) { ClientSocket1Write(s, k); };
    ClientSocket1->OnInfo = [this](vcl::TObject* s, winsock::TSockInfo c, winsock::TSocket* k) {
        ClientSocket1Info(s, c, k);
    };
    ClientSocket1->OnSetup = BindReservedPort;

    // The wait for the server's acknowledgement of a job's data, off until a job has sent it.
    PrintedAckTimer = new vcl::TTimer(this);
    PrintedAckTimer->SetEnabled(false);
    PrintedAckTimer->SetInterval(kPrintedAckTimeOutMs);
    PrintedAckTimer->OnTimer = [this](vcl::TObject* s) { PrintedAckTimerTimer(s); };

    // The operations, on ClientSocket1 and shown on the controls.
    ClientSocket1Link = std::make_unique<ClientSocketLink>(*ClientSocket1);
    View = std::make_unique<OperationsView>(OperationsView::Controls{
        status, Gauge1, memorec, CBServer, CBQueue, CBUser, CBJobID, EFile,
        {Blonglpq, Bshortlpq, BLpr, BRemove, BStartQueue}, PrintedAckTimer});
    Session = std::make_unique<LprSession>(*View, *ClientSocket1Link);

    // The about box and the file chooser (read-only box checked, path and file must exist).
    AboutBoxDlg1 = new TAboutBoxDlg(this);
    AboutBoxDlg1->ProductName = kProductName;
    AboutBoxDlg1->Version = kVersion;
    AboutBoxDlg1->Copyright = kCopyright;
    AboutBoxDlg1->Comments = kComments;
    OpenDialog1 = std::make_unique<vcl::TOpenDialog>();
    OpenDialog1->DefaultExt = kAnyExtension;
    OpenDialog1->Options = vcl::ofReadOnly | vcl::ofPathMustExist | vcl::ofFileMustExist;

    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

// 'TFMain::~TFMain()' - the session and then the connection go (without any event) before the
// controls.
TFMain::~TFMain() = default;

// 'TFMain::FormCreate()' - start-up: no job yet, the settings, the window centred and shown.
void TFMain::FormCreate(vcl::TObject*)
{
    // 1. The first accepted job will be number 0.
    JobNumber = -1;

    // 2.-4. The settings file found on the search path, or a notice and every default.
    if (!OpenClientSettings())
        vcl::ShowMessage(kIniNotFound);
    ReadClientSettings();

    // 5.-6. Centred, and shown in the show state the program was started with; a program
    // started maximized is shown when the message loop starts.
    CenterForm(this);
    UINT show = vcl::Application->CmdShow();
    if (show != SW_SHOWMAXIMIZED)
        ShowWindow(show);
}

// 'TFMain::FormShow()' - the combo boxes from the settings, and the local host's names.
void TFMain::FormShow(vcl::TObject*)
{
    // 1.-2. Texts and lists of server, queue and user: one entry each, also an empty one.
    const TClientSettings& s = ClientSettings;
    CBServer->SetText(s.server);
    CBQueue->SetText(s.queue);
    CBUser->SetText(s.user);
    CBServer->Items().Add(s.server);
    CBQueue->Items().Add(s.queue);
    CBUser->Items().Add(s.user);

    // 3.-4. The local host name and its first part.
    LocalHost = CountedText(ClientSocket1->LocalHostName());
    ShortHost = ShortHostName(LocalHost);
}

// 'TFMain::BFileClick()' - the file chooser, on text files first; a chosen file goes into EFile.
void TFMain::BFileClick(vcl::TObject*)
{
    OpenDialog1->Filter = kFileFilter;
    OpenDialog1->FilterIndex = kTextFilesFilter;
    if (OpenDialog1->Execute())
        EFile->SetText(OpenDialog1->FileName);
}

// 'TFMain::BSetupClick()' - the setup dialog, centred and modal; unless it was cancelled the
// combo boxes then show its server, queue and user.
void TFMain::BSetupClick(vcl::TObject*)
{
    if (FSetup == nullptr)
        return;
    CenterForm(FSetup);
    SetupCancelled = false;
    FSetup->ShowModal();
    if (SetupCancelled)
        return;
    CBServer->SetText(ClientSettings.server);
    CBQueue->SetText(ClientSettings.queue);
    CBUser->SetText(ClientSettings.user);
}

// 'TFMain::BAboutClick()' - the about box.
void TFMain::BAboutClick(vcl::TObject*)
{
    AboutBoxDlg1->ShowAbout();
}

// 'TFMain::BExitClick()' - an open connection closed first, the settings file released, then
// the window closes, which ends the program.
void TFMain::BExitClick(vcl::TObject*)
{
    if (ClientSocket1->Connected())
        ClientSocket1->Close();
    FreeClientSettingsFile();
    Close();
}

void TFMain::RememberComboTexts()
{
    View->RememberComboTexts();
}

void TFMain::EnableOperationButtons()
{
    View->EnableOperationButtons();
}

void TFMain::DisableOperationButtons()
{
    View->DisableOperationButtons();
}

void TFMain::AppendServerText(const std::string& Text)
{
    View->AppendServerText(Text);
}

// ---- The operations, handed on to the session ----

// 'TFMain::BLprClick()' - LP&R: sends the file of EFile as a print job.
void TFMain::BLprClick(vcl::TObject*)
{
    Session->StartOperation(PrintJob);
}

// 'TFMain::BshortlpqClick()' - &Short LPQ: the queue's jobs in short form.
void TFMain::BshortlpqClick(vcl::TObject*)
{
    Session->StartOperation(ShortQueue);
}

// 'TFMain::BlonglpqClick()' - &Long LPQ: the queue's jobs in long form.
void TFMain::BlonglpqClick(vcl::TObject*)
{
    Session->StartOperation(LongQueue);
}

// 'TFMain::BRemoveClick()' - Delete &Job: asks for the job of CBJobID to be removed.
void TFMain::BRemoveClick(vcl::TObject*)
{
    Session->StartOperation(RemoveJob);
}

// 'TFMain::BStartQueueClick()' - Start &Queue: asks for the queue to be started; neither user
// nor job id is copied or checked.
void TFMain::BStartQueueClick(vcl::TObject*)
{
    Session->StartOperation(StartQueue);
}

// 'TFMain::ClientSocket1Connect()' - the connect of an operation has ended.
void TFMain::ClientSocket1Connect(vcl::TObject*, winsock::TSocket* Socket)
{
    Session->ConnectEvent(ClientSocket1Link->Link(Socket));
}

// 'TFMain::ClientSocket1Disconnect()' - the server closed the connection, or a finished job
// ends it.
void TFMain::ClientSocket1Disconnect(vcl::TObject*, winsock::TSocket* Socket)
{
    Session->DisconnectEvent(ClientSocket1Link->Link(Socket));
}

// 'TFMain::ClientSocket1Read()' - the server's bytes wait.
void TFMain::ClientSocket1Read(vcl::TObject*, winsock::TSocket* Socket)
{
    Session->ReadEvent(ClientSocket1Link->Link(Socket));
}

// 'TFMain::ClientSocket1TimeOut()' - a host lookup outlasted the time-out.
void TFMain::ClientSocket1TimeOut(vcl::TObject*, winsock::TSocket* Socket)
{
    Session->TimeOutEvent(ClientSocket1Link->Link(Socket));
}

// 'TFMain::ClientSocket1Write()' - the connection can send.
void TFMain::ClientSocket1Write(vcl::TObject*, winsock::TSocket* Socket)
{
    Session->WriteEvent(ClientSocket1Link->Link(Socket));
}

// 'TFMain::ClientSocket1Info()' - a progress code of the socket layer.
void TFMain::ClientSocket1Info(vcl::TObject*, winsock::TSockInfo icode, winsock::TSocket*)
{
    Session->InfoEvent(icode);
}

// 'TFMain::PrintedAckTimerTimer()' - the server did not acknowledge the data file in time.
void TFMain::PrintedAckTimerTimer(vcl::TObject*)
{
    Session->PrintedAckTimeOut();
}

std::string ShortHostName(const std::string& hostName)
{
    return hostName.substr(0, hostName.find(kHostDot));
}

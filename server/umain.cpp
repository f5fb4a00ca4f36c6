// Module Umain of TARNWICK: the main window, the start-up, Restart and close of the service,
// the handlers that pass the listening socket's events on, and the idle sweep's timer.
#include "server/umain.h"

#include "platform/vcl/session_end.h"
#include "platform/win/dos_errors.h"
#include "platform/win/exec.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/text_case.h"
#include "server/connection_table.h"
#include "server/connections.h"
#include "server/engine.h"
#include "server/launch.h"
#include "server/listening.h"
#include "server/logs.h"
#include "server/settings.h"
#include "server/spool_files.h"
#include "server/usetup.h"
#include "shared/center_form.h"
#include "shared/search_path.h"

// Builds the server's window in code and ties the listener, settings, logs and spool files to it.
// The constructor only creates controls and wires events; FormCreate then reads the settings and
// calls StartServer, which BRestartClick calls again after replacing the listener. Accept,
// disconnect and read events are wrapped in a SocketLink and handed to the connection functions.
// SetStatus reaches the window through a hook that the constructor installs and the destructor
// removes. The setup dialog writes ServerPort and UseLogFile in memory, so a new port takes effect
// at the next StartServer. FormCloseQuery releases files, queues and listener once the close is
// agreed.
TFMain* FMain = nullptr;

namespace {

// Window texts.
constexpr char kCaption[] = "Tarnwick 1.5";
constexpr int kClientWidth = 374;
constexpr int kClientHeight = 238;
constexpr int kStatusLabelWidth = 53;
constexpr char kNoClient[] = "None";

// Notices and questions.
constexpr char kIniNotFound[] = "Warning: Ini file not found.";
constexpr char kBindFailed[] = "Bind failed. Server is down.";
constexpr char kCloseQuestion[] = "Are you sure that you want to stop remote printing services?";
constexpr char kCloseCaption[] = "Warning";

// Status lines.
constexpr char kServerUp[] = "Server is up.";
constexpr char kServerDown[] = "Server is down.";
constexpr char kSpoolDirHasBlank[] = "Spool directory has a blank, which the launchers cannot take: ";

// Log and trace lines.
constexpr char kServerUpLine[] = "Server up ";
constexpr char kRestartingLine[] = "Restarting server.";
constexpr char kClosingLine[] = "Closing application.";

// The idle sweep.
constexpr unsigned kSweepInterval = 15000;   // milliseconds between two idle sweeps

// Menu commands.
constexpr char kNotepad[] = "notepad ";
constexpr char kHelpFileName[] = "tarnwick.txt";
constexpr char kWinIniNotWritten[] = "Problems: I can not write the win ini file!";
constexpr char kControlPanelFailed[] = "Error launching Control Panel. Return code = ";

// The Print Manager's status message: the job count, and the errors it reports.
constexpr std::int16_t kJobStatus = 0;   // PR_JOBSTATUS
struct SpoolerNotice {
    std::int16_t status;
    const char* text;
};
// WMSpoolerStatus looks a status up here by equality. Two abort codes share one text, and a status
// without an entry shows no message.
constexpr SpoolerNotice kSpoolerNotices[] = {
    {-5, "Out of memory in spooler!"},    // SP_OUTOFMEMORY
    {-4, "Out of disk in spooler!"},      // SP_OUTOFDISK
    {-3, "Job aborted in spooler!"},      // SP_USERABORT
    {-2, "Job aborted in spooler!"},      // SP_APPABORT
    {-1, "General error in spooler!"},    // SP_ERROR
};

// 'ServerUpLine()' - "Server up " + date + ", " + time.
std::string ServerUpLine()
{
    return kServerUpLine + DateText() + ", " + TimeText();
}

}  // namespace

// Nothing is opened or read here: the timer stays disabled and ServerSocket stays null until
// FormCreate runs. The handlers capture this, so they must not be called after the window is gone.
TFMain::TFMain(vcl::TComponent* AOwner) : vcl::TForm(AOwner)
{
    SetCaption(kCaption);
    SetClientSize(kClientWidth, kClientHeight);
    SetBorderStyle(vcl::bsSingle);
    SetBorderIcons(vcl::biSystemMenu | vcl::biMinimize);

    // The status header: "Status:" and the status line.
    Status = new vcl::THeaderControl(this);
    Status->SetBounds(8, 8, 361, 33);
    Status->AddSection("Status:", kStatusLabelWidth);
    // The second section takes the rest of the header, 361 - 53 = 308 pixels. It has index 1, the
    // one the status hook writes to.
    Status->AddSection("", 361 - kStatusLabelWidth);

    // The read-only fields and their labels.
    auto field = [this](vcl::TLabel*& label, const char* caption, int labelLeft, int labelTop,
                        vcl::TEdit*& edit, int left, int top, int width, int height) {
        // label and edit are references to the members, so this assignment fills in LPort, EPort
        // and the others.
        label = new vcl::TLabel(this);
        label->SetCaption(caption);
        label->SetLeft(labelLeft);
        label->SetTop(labelTop);
        edit = new vcl::TEdit(this);
        edit->SetBounds(left, top, width, height);
        edit->SetReadOnly(true);
    };
    field(LConexiones, "Connections:", 8, 56, EConexiones, 104, 48, 65, 25);
    field(LPort, "Port:", 208, 56, EPort, 248, 48, 65, 25);
    field(LServername, "Server name:", 8, 88, EServername, 104, 80, 257, 25);
    field(LLastclient, "Last client:", 24, 120, ELastclient, 104, 112, 257, 25);
    field(Lsocketversion, "TCPIP stack:", 16, 152, Esocketversion, 104, 144, 257, 25);
    field(LSpoolerJobs, "Number of jobs in Print Manager:", 88, 184, ESpoolerJobs, 312, 176, 49, 25);

    // The three buttons.
    BRestart = new vcl::TButton(this);
    BRestart->SetBounds(64, 208, 73, 25);
    BRestart->SetCaption("&Restart");
    BRestart->OnClick = [this](vcl::TObject* s) { BRestartClick(s); };
    BSetup = new vcl::TButton(this);
    BSetup->SetBounds(152, 208, 73, 25);
    BSetup->SetCaption("&Setup");
    BSetup->OnClick = [this](vcl::TObject* s) { BSetupClick(s); };
    BExit = new vcl::TBitBtn(this);
    BExit->SetBounds(240, 208, 81, 25);
    BExit->SetKind(vcl::bkClose);
    BExit->SetCaption("&Close");
    BExit->OnClick = [this](vcl::TObject* s) { BExitClick(s); };

    // The about dialog and the idle timer (armed by the start-up).
    AboutBoxDlg1 = new TAboutBoxDlg(this);
    AboutBoxDlg1->ProductName = "Tarnwick 1.5";
    AboutBoxDlg1->Version = "September, 1996";
    AboutBoxDlg1->Copyright = "Written by the Tarnwick authors.";
    AboutBoxDlg1->Comments = "Report faults to your print administrator.";   // one line of the box
    AboutBoxDlg1->ShowPhoto = true;
    Timer1 = new vcl::TTimer(this);
    // FormCreate sets the interval and enables the timer, so no sweep can run before the listener
    // and the time-out setting exist.
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this](vcl::TObject* s) { Timer1Timer(s); };

    // The menu bar.
    MainMenu1 = new vcl::TMainMenu(this);
    // A null menu puts the entry on the bar itself, and a null handler leaves it without a click
    // action, as for headings and separators. Submenu entries need their heading created first,
    // because it is passed in as menu.
    auto item = [this](vcl::TMenuItem* menu, const char* caption, void (TFMain::*handler)(vcl::TObject*)) {
        auto* entry = new vcl::TMenuItem(this);
        entry->SetCaption(caption);
        if (handler != nullptr)
            entry->OnClick = [this, handler](vcl::TObject* s) { (this->*handler)(s); };
        if (menu != nullptr)
            menu->Add(entry);
        else
            MainMenu1->Add(entry);
        return entry;
    };
    MIServer = item(nullptr, "Server", nullptr);
    MIRestart = item(MIServer, "Restart", &TFMain::MIRestartClick);
    MISetup = item(MIServer, "Setup", &TFMain::MISetupClick);
    N1 = item(MIServer, "-", nullptr);
    MIClose = item(MIServer, "Close", &TFMain::MICloseClick);
    MILog = item(nullptr, "Log", nullptr);
    MIViewLog = item(MILog, "View", &TFMain::MIViewLogClick);
    MIClearLog = item(MILog, "Clear", &TFMain::MIClearLogClick);
    MIUtils = item(nullptr, "Utils", nullptr);
    MIEnableSpooler = item(MIUtils, "Enable Print Manager", &TFMain::MIEnableSpoolerClick);
    N2 = item(MIUtils, "-", nullptr);
    MIPanelControl = item(MIUtils, "Control Panel", &TFMain::MIPanelControlClick);
    MIHelp = item(nullptr, "Help", nullptr);
    MITopics = item(MIHelp, "Topics", &TFMain::MITopicsClick);
    MIAbout = item(MIHelp, "About", &TFMain::MIAboutClick);
    SetMenu(MainMenu1);

    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnCloseQuery = [this](vcl::TObject* s, bool& CanClose) { FormCloseQuery(s, CanClose); };

    // The hook lets code without access to the window set its status line. The section is looked
    // up at each call and skipped when it is null.
    SetStatusHook([this](const std::string& text) {
        if (vcl::THeaderSection* line = Status->Sections(1))
            line->SetText(text);
    });
}

TFMain::~TFMain()
{
    // The hook captured this; left in place, a later SetStatus would write through a destroyed
    // window.
    SetStatusHook(nullptr);
    // Covers a window destroyed without an agreed close; after one, FormCloseQuery has already
    // made this call.
    FreeListener(ServerSocket);
}

// The order matters: ProgramDir comes before the paths built on it, OpenSettings before the Read
// calls, SpoolDir before the trace and log paths, and StartServer after everything a first
// connection may need. A missing settings file only warns, and the start goes on.
void TFMain::FormCreate(vcl::TObject*)
{
    // Connection state and fixed values.
    ReadPending = false;
    ESpoolerJobs->SetText("0");
    SeedSpoolNames();
    ResetSlots();
    ProgramDir = win::ProgramDirectory();
    // The paths built on ProgramDir bring their own backslash: "C:\TARNWICK" gives
    // "C:\TARNWICK\hosts.lpd".
    StripTrailingBackslash(ProgramDir);
    ConnectionsServed = 0;
    ActiveConnections = 0;
    HostsLpdPath = ProgramDir + "\\hosts.lpd";

    // The settings file and the listening-socket component.
    if (!OpenSettings())
        vcl::ShowMessage(kIniNotFound);
    ServerSocket = CreateListener();
    ReadServerPort();
    EConexiones->SetText(std::to_string(ConnectionsServed));
    ELastclient->SetText(kNoClient);
    EPort->SetText(std::to_string(ServerPort));

    // The spool directory, created when it is missing.
    ReadShowCloseDialog();
    ReadUseLogFile();
    ReadSpoolDir();
    // Without a spool directory the start ends in this exception, before the timer is armed or the
    // listener opened.
    if (!win::ForceDirectories(SpoolDir))
        throw vcl::EInOutError(win::kPathNotFound);

    ReadBlockedSetup();
    ReadDeleteOldFiles();
    ReadUseHostsLpd();
    ReadTimeoutSeconds();
    Timer1->SetInterval(kSweepInterval);
    Timer1->SetEnabled(true);

    // The trace file, emptied at every start, and the log, appended to.
    ReadDebugLevel();
    DebugPath = SpoolDir + "\\" + kDebugFileName;
    if (DebugLevel > 0)
        OpenDebugFile();
    // Set even when logging is off, because the View command of the Log menu opens this path
    // without looking at UseLogFile.
    LogPath = SpoolDir + "\\" + kLogFileName;
    if (UseLogFile) {
        OpenLog();
        ConnectionLog.WriteLine(ServerUpLine());
        FlushLog();
    }

    LoadQueues();
    CenterForm(this);
    // Must come before StartServer: the removal goes by extension alone, so it would also take the
    // files of a job that had just arrived.
    if (DeleteOldFiles)
        DeleteOldSpoolFiles();
    StartServer();

    // A request to start maximized is not passed on; the window has a fixed border and no maximize
    // button.
    UINT show = vcl::Application->CmdShow();
    if (show != SW_SHOWMAXIMIZED)
        ShowWindow(show);
}

// Ends in one of three ways: listening with "Server is up.", down because of a blank in the spool
// directory, or down after an exception with a message box. ServerSocket must be a newly created
// listener, as both callers provide.
void TFMain::StartServer()
{
    try {
        // The events go to the window's handlers.
        ListenerEvents events{
            [this](vcl::TObject* s, winsock::TSocket* k) { ServerAccept(s, k); },
            [this](vcl::TObject* s, winsock::TSocket* k) { ServerDisconnect(s, k); },
            [this](vcl::TObject* s, winsock::TSockInfo c, winsock::TSocket* k) { ServerInfo(s, c, k); },
            [this](vcl::TObject* s, winsock::TSocket* k) { ServerRead(s, k); },
            [this](vcl::TObject* s, winsock::TSocket* k) { ServerWrite(s, k); },
        };
        PrepareListener(ServerSocket, ServerPort, events);
        // Filled in before the blank check, so stack and host name are shown even when the server
        // then stays down.
        Esocketversion->SetText(ServerSocket->StackDescription());
        EServername->SetText(ServerSocket->LocalHostName());

        // A launcher would get a cut file name from a spool directory with a blank in it, so
        // such a directory takes no jobs: the server stays down and says why.
        if (SplitsLauncherWord(SpoolDir)) {
            std::string reason = kSpoolDirHasBlank + SpoolDir + ". " + kServerDown;
            SetStatus(reason);
            Log(reason);
            FlushLog();
            // Leaves before OpenListener, so the listener is prepared but never opened. Restart
            // runs the same check again.
            return;
        }
        OpenListener(*ServerSocket);
        SetStatus(kServerUp);
    } catch (const std::exception&) {
        // Every std::exception from the block above ends here, so a failed start leaves the window
        // usable and Restart can try again.
        SetStatus(kServerDown);
        vcl::ShowMessage(kBindFailed);
    }
}

// The old listener is closed while the slots still hold their connections, and ForgetConnections
// clears them only afterwards. Reversed, the last bytes would reach the engine without their
// connection's state.
void TFMain::BRestartClick(vcl::TObject*)
{
    if (DebugLevel > 0) {
        Trace(kRestartingLine);
        FlushTrace();
    }

    // Every connection closed (bytes still waiting reach the engine first), the component
    // replaced by a new one.
    CloseListener(ServerSocket);
    FreeListener(ServerSocket);
    // The new component has no handlers yet; StartServer attaches them along with the current
    // ServerPort.
    ServerSocket = CreateListener();

    // Jobs in progress are abandoned, the slots and the counters start again.
    ForgetConnections();
    EConexiones->SetText("0");
    ELastclient->SetText(kNoClient);

    if (UseLogFile) {
        Log(kRestartingLine);
        Log(ServerUpLine());
        FlushLog();
    }
    StartServer();
}

// A refusal returns before anything is released, so the service keeps running. Past the question
// the close is final: files, queues, listener and settings are given up in turn.
void TFMain::FormCloseQuery(vcl::TObject*, bool& CanClose)
{
    // With 3 busy slots the text begins "There are 3 active connections. " followed by the
    // question; with none, the question stands alone.
    int busy = CountBusySlots();
    std::string question = busy > 0 ? "There are " + std::to_string(busy) + " active connections. " + kCloseQuestion
                                    : std::string(kCloseQuestion);
    // A close by SIGTERM or Ctrl+C has nobody at the window to answer: it counts as OK.
    bool ask = ShowCloseDialog && !vcl::EndRequestedBySignal();
    if (ask && vcl::MessageBox(question, kCloseCaption, vcl::MB_OKCANCEL) != vcl::IDOK) {
        CanClose = false;
        return;
    }

    // Closing lines; a file that fails here is closed all the same, so the close completes.
    if (DebugLevel > 0 && DebugFile.IsOpen()) {
        // Writing and closing have separate try blocks, so a failed last line does not skip the
        // Close.
        try {
            Trace(kClosingLine);
            FlushTrace();
        } catch (const std::exception&) {
        }
        try {
            DebugFile.Close();
        } catch (const std::exception&) {
        }
    }
    if (UseLogFile && ConnectionLog.IsOpen()) {
        try {
            Log(kClosingLine);
            FlushLog();
        } catch (const std::exception&) {
        }
        try {
            ConnectionLog.Close();
        } catch (const std::exception&) {
        }
    }

    ReleaseQueues();
    FreeListener(ServerSocket);
    SettingsFile.reset();
    CanClose = true;
}

void TFMain::BSetupClick(vcl::TObject*)
{
    // FSetup is null until the dialog has been created; until then a click does nothing.
    if (FSetup == nullptr)
        return;
    CenterForm(FSetup);
    FSetup->ShowModal();
}

void TFMain::BExitClick(vcl::TObject*)
{
    // Close raises OnCloseQuery, so the button and the menu entry both pass through
    // FormCloseQuery.
    Close();
}

void TFMain::MIRestartClick(vcl::TObject* Sender)
{
    BRestartClick(Sender);
}

void TFMain::MISetupClick(vcl::TObject* Sender)
{
    BSetupClick(Sender);
}

void TFMain::MICloseClick(vcl::TObject* Sender)
{
    BExitClick(Sender);
}

void TFMain::MIViewLogClick(vcl::TObject*)
{
    std::string commandLine = kNotepad + LogPath;
    WinExec(commandLine.c_str(), SW_SHOW);
}

void TFMain::MIClearLogClick(vcl::TObject*)
{
    // The log is created anew, empty, and stays open for the next line.
    if (!UseLogFile || LogPath.empty())
        return;
    // The file is open from start-up, so it is closed before Rewrite creates it again under the
    // same path.
    ConnectionLog.Close();
    ConnectionLog.Rewrite(LogPath);
}

void TFMain::MIEnableSpoolerClick(vcl::TObject*)
{
    // Sets spooler=yes in the [windows] section of win.ini; a zero result means that the write
    // failed.
    if (!WriteProfileString("windows", "spooler", "yes"))
        vcl::ShowMessage(kWinIniNotWritten);
}

void TFMain::MIPanelControlClick(vcl::TObject*)
{
    UINT result = WinExec("control", SW_SHOW);
    // Results below kExecStarted are error codes, shown to the user as numbers.
    if (result < win::kExecStarted)
        vcl::ShowMessage(kControlPanelFailed + std::to_string(result));
}

void TFMain::MITopicsClick(vcl::TObject*)
{
    std::string commandLine = kNotepad + ProgramDir + "\\" + kHelpFileName;
    WinExec(commandLine.c_str(), SW_SHOW);
}

void TFMain::MIAboutClick(vcl::TObject*)
{
    AboutBoxDlg1->ShowAbout();
}

// Without a section name any section may have changed, so the printers are read again. "Devices"
// becomes "DEVICES" and refreshes the list; "Desktop" is ignored.
void TFMain::WMWinIniChange(vcl::TMessage& Msg)
{
    // The section name, in capitals; the printer list follows the printer sections.
    std::string section;
    if (Msg.LParam != 0) {
        const char* name = reinterpret_cast<const char*>(Msg.LParam);
        // Stops at the terminating zero or after kTextMax characters, whichever comes first.
        while (section.size() < static_cast<size_t>(kTextMax) && name[section.size()] != '\0')
            section.push_back(name[section.size()]);
    }
    section = win::UpperCaseAZ(section);
    if ((section.empty() || section == "DEVICES" || section == "PRINTERPORTS") && FSetup != nullptr)
        FSetup->RefreshPrinters();
}

void TFMain::WMSpoolerStatus(vcl::TMessage& Msg)
{
    // The cast keeps the low 16 bits as a signed number: 0xFFFB becomes -5 and finds "Out of
    // memory in spooler!".
    std::int16_t status = static_cast<std::int16_t>(Msg.WParam);
    if (status == kJobStatus)
        ESpoolerJobs->SetText(std::to_string(static_cast<std::int16_t>(Msg.LParam & 0xFFFF)));
    for (const SpoolerNotice& notice : kSpoolerNotices)
        if (notice.status == status)
            vcl::ShowMessage(notice.text);
}

void TFMain::Timer1Timer(vcl::TObject*)
{
    // Runs every 15 seconds, so a time-out found by this sweep can be noticed up to that much
    // late.
    SweepAcceptedConnections(ServerSocket, CurrentDateTime());
}

void TFMain::ServerAccept(vcl::TObject*, winsock::TSocket* Socket)
{
    SocketLink link(Socket);
    // The view's two callbacks let the connection code update the count and the last client
    // without knowing the window.
    AcceptView view{[this](std::int32_t served) { EConexiones->SetText(std::to_string(served)); },
                    [this](const std::string& host) { ELastclient->SetText(host); }};
    AcceptConnection(link, view);
}

void TFMain::ServerDisconnect(vcl::TObject*, winsock::TSocket* Socket)
{
    SocketLink link(Socket);
    DisconnectConnection(link);
}

void TFMain::ServerInfo(vcl::TObject*, winsock::TSockInfo icode, winsock::TSocket*)
{
    // Each text replaces the last one, so "Server is up." gives way to the latest socket event.
    // Other codes leave the line as it is.
    switch (icode) {
    case winsock::infoInactive: SetStatus("Inactive."); break;
    case winsock::infoLookingUp: SetStatus("Looking up host."); break;
    case winsock::infoConnecting: SetStatus("Connecting to host."); break;
    case winsock::infoConnected: SetStatus("Connected to host."); break;
    case winsock::infoReceiving: SetStatus("Receiving data from host."); break;
    case winsock::infoSending: SetStatus("Sending data to host."); break;
    case winsock::infoClosed: SetStatus("Closed connection!."); break;
    default: break;
    }
}

void TFMain::ServerWrite(vcl::TObject*, winsock::TSocket*)
{
    Trace("Received a write event");
}

void TFMain::ServerRead(vcl::TObject*, winsock::TSocket* Socket)
{
    // The call below needs its leading "::"; without it the name would find this member function,
    // which hides the global ServerRead.
    SocketLink link(Socket);
    ::ServerRead(link);
}

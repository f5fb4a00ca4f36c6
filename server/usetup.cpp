// Module Usetup of TARNWICK: the setup dialog FSetup, its controls, the queue shown and stored,
// the printer list, the launcher chooser and the test print through a queue's launcher.
#include "server/usetup.h"

#include "platform/win/exec.h"
#include "platform/win/files.h"
#include "server/launch.h"
#include "server/settings.h"
#include "shared/launcher_words.h"
#include "shared/settings_values.h"

#include <string_view>

TFSetup* FSetup = nullptr;

namespace {

constexpr char kCaption[] = "Setup";
constexpr int kClientWidth = 475;
constexpr int kClientHeight = 409;

constexpr long kLowestPort = 1;      // the port box's bounds
constexpr long kHighestPort = 1000;

constexpr char kQueueEntry[] = "Queue ";       // CBQueues entries: "Queue 1" ... "Queue 10"
constexpr char kNoPrinter[] = "NONE";          // entry 0 of CBPrinters
constexpr std::string_view kOnWord = " on ";   // joins device and port in a printer entry
constexpr int kNoPrinterIndex = 0;

constexpr char kLauncherFilter[] =
    "Exe files (*.EXE)|*.EXE|Com files (*.COM)|*.COM|Bat files (*.BAT)|*.BAT|Pif files (*.PIF)|*.PIF|";
constexpr char kLauncherTitle[] = "Choose a launcher:";

constexpr char kTestFile[] = "\\test.prn";   // in the program directory
constexpr char kTestCopyLast = 'x';          // test.prn -> test.prx, the copy the launcher gets
constexpr UINT kLineTooLong = 0;             // the code shown when the test line does not fit
constexpr char kSaveErrorNotice[] = "Imposible to write to ini file!";

constexpr UINT kCopyBlock = 200;   // bytes per read and write of CopyFile

// 'SplitPrinter()' - device and port of a printer entry, split at its first " on ".
void SplitPrinter(const std::string& entry, std::string& device, std::string& port)
{
    std::size_t on = entry.find(kOnWord);
    if (on == std::string::npos) {
        device = entry;
        port.clear();
        return;
    }
    device = entry.substr(0, on);
    port = entry.substr(on + kOnWord.size());
}

}  // namespace

// 'TFSetup::TFSetup()' - builds the dialog's controls at their places and wires their events.
TFSetup::TFSetup(vcl::TComponent* AOwner) : vcl::TForm(AOwner)
{
    SetCaption(kCaption);
    SetClientSize(kClientWidth, kClientHeight);
    SetBorderStyle(vcl::bsDialog);
    SetIcon(vcl::Application->Icon());

    auto label = [this](const char* caption, int left, int top) {
        auto* text = new vcl::TLabel(this);
        text->SetCaption(caption);
        text->SetLeft(left);
        text->SetTop(top);
        return text;
    };
    auto check = [this](const char* caption, int left, int top, int width, int height) {
        auto* box = new vcl::TCheckBox(this);
        box->SetCaption(caption);
        box->SetBounds(left, top, width, height);
        return box;
    };

    // Server settings: spool directory, drive, port and the four switches.
    LSpoolDir = label("Spool dir:", 8, 0);
    DirectoryListBox1 = new vcl::TDirectoryListBox(this);
    DirectoryListBox1->SetBounds(8, 16, 273, 65);
    LDrive = label("Drive:", 288, 0);
    DriveComboBox1 = new vcl::TDriveComboBox(this);
    DriveComboBox1->SetBounds(290, 16, 177, 22);
    DriveComboBox1->OnChange = [this](vcl::TObject* s) { DriveComboBox1Change(s); };
    LPort = label("Port:", 376, 56);
    SEPort = new vcl::TSpinEdit(this);
    SEPort->SetBounds(416, 48, 51, 26);
    SEPort->SetMinValue(kLowestPort);
    SEPort->SetMaxValue(kHighestPort);
    CBLogFile = check("&Log file", 8, 88, 73, 17);
    CBDeleteoldfiles = check("Delete old files at startup", 104, 88, 201, 17);
    CBUSeHostLPD = check("Use hosts.lpd", 312, 88, 137, 17);
    CBShowCloseDialog = check("Show close dialog", 8, 112, 145, 17);

    // The queue shown, in a raised frame; its controls stand on top of the frame.
    LQueuesHeading = label("Definition of the printer queues;", 136, 144);
    PQueues = new vcl::TPanel(this);
    PQueues->SetBounds(8, 160, 465, 217);
    PQueues->SetBevelOuter(vcl::bvRaised);
    LQueue = label("Queue:", 48, 176);
    CBQueues = new vcl::TComboBox(this);
    CBQueues->SetStyle(vcl::csDropDownList);
    CBQueues->SetBounds(104, 168, 217, 24);
    CBQueues->OnChange = [this](vcl::TObject* s) { CBQueuesChange(s); };
    BTestPrinter = new vcl::TBitBtn(this);
    BTestPrinter->SetBounds(384, 168, 81, 25);
    BTestPrinter->SetCaption("Test");
    BTestPrinter->SetGlyph(vcl::TPicture::ProgramIcon());
    BTestPrinter->OnClick = [this](vcl::TObject* s) { BTestPrinterClick(s); };
    LName = label("Name:", 56, 208);
    EName = new vcl::TEdit(this);
    EName->SetBounds(104, 200, 145, 25);
    BLaunch = new vcl::TButton(this);
    BLaunch->SetBounds(16, 232, 81, 25);
    BLaunch->SetCaption("&Launch");
    BLaunch->OnClick = [this](vcl::TObject* s) { BLaunchClick(s); };
    ELaunch = new vcl::TEdit(this);
    ELaunch->SetBounds(104, 232, 353, 25);
    ELaunch->SetReadOnly(true);
    LPrinters = label("Driver/Port:", 24, 272);
    CBPrinters = new vcl::TComboBox(this);
    CBPrinters->SetStyle(vcl::csDropDownList);
    CBPrinters->SetBounds(104, 264, 353, 24);
    LOptions = label("Options:", 40, 304);
    EOptions = new vcl::TEdit(this);
    EOptions->SetBounds(104, 296, 353, 25);
    CBWriteControlFile = check("&Write Control File", 24, 328, 137, 17);
    CBLaunchMinimized = check("&Minimize launcher", 184, 328, 145, 17);
    CBPrintbanner = check("Print Banner", 336, 328, 113, 17);
    CBFFattheend = check("FF at the end", 24, 352, 121, 17);

    // Cancel (Escape) and OK (Enter).
    BCancel = new vcl::TBitBtn(this);
    BCancel->SetBounds(136, 384, 105, 25);
    BCancel->SetKind(vcl::bkCancel);
    BCancel->SetCaption("&Cancel");
    BCancel->SetModalResult(vcl::mrNone);   // the handler closes the dialog
    BCancel->OnClick = [this](vcl::TObject* s) { BCancelClick(s); };
    BOk = new vcl::TButton(this);
    BOk->SetBounds(256, 384, 105, 25);
    BOk->SetCaption("Ok");
    BOk->SetDefault(true);
    BOk->OnClick = [this](vcl::TObject* s) { BOkClick(s); };

    // The launcher chooser: the chosen file and its directory must exist.
    OpenDialog1 = std::make_unique<vcl::TOpenDialog>();
    OpenDialog1->Title = kLauncherTitle;
    OpenDialog1->Filter = kLauncherFilter;
    OpenDialog1->FilterIndex = 1;
    OpenDialog1->Options = vcl::ofPathMustExist | vcl::ofFileMustExist | vcl::ofHideReadOnly;

    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnShow = [this](vcl::TObject* s) { FormShow(s); };
}

// 'TFSetup::~TFSetup()' - the controls go with the form; the chooser with the dialog.
TFSetup::~TFSetup() = default;

// 'TFSetup::FormCreate()' - the printer list at start: NONE, then the installed printers.
void TFSetup::FormCreate(vcl::TObject*)
{
    CBPrinters->Items().Assign(vcl::Printer()->Printers());
    CBPrinters->Items().Insert(0, kNoPrinter);
    CBPrinters->SetItemIndex(kNoPrinterIndex);
}

// 'TFSetup::FormShow()' - each showing: the values in memory, the ten queue entries, queue 1.
void TFSetup::FormShow(vcl::TObject*)
{
    BOk->SetEnabled(!BlockedSetup);

    CBQueues->Items().Clear();
    for (int q = 1; q <= kQueueCount; ++q)
        CBQueues->Items().Add(kQueueEntry + std::to_string(q));

    SEPort->SetValue(ServerPort);
    CBLogFile->SetChecked(UseLogFile);

    // The drive box follows the directory list, which is already on the spool directory's drive.
    DirectoryListBox1->SetDirectory(SpoolDir);
    if (!SpoolDir.empty())
        DriveComboBox1->SetDrive(SpoolDir[0]);

    CBDeleteoldfiles->SetChecked(DeleteOldFiles);
    CBShowCloseDialog->SetChecked(ShowCloseDialog);
    CBUSeHostLPD->SetChecked(UseHostsLpd);

    CBQueues->SetItemIndex(0);
    PrevQueue = 1;
    CurrentQueue = 1;
    ShowQueue(1);
}

// 'TFSetup::RefreshPrinters()' - the printer list read anew; the selected printer stays selected.
void TFSetup::RefreshPrinters()
{
    int selected = CBPrinters->ItemIndex();
    std::string remembered = selected >= 0 ? CBPrinters->Items()[selected] : "";

    CBPrinters->Items().Assign(vcl::Printer()->Printers());   // read anew from the system
    CBPrinters->Items().Insert(0, kNoPrinter);

    int entry = remembered.empty() ? -1 : CBPrinters->Items().IndexOf(remembered);
    CBPrinters->SetItemIndex(entry >= 0 ? entry : kNoPrinterIndex);
}

// 'TFSetup::ShowQueue()' - queue q's fields into the queue controls.
void TFSetup::ShowQueue(std::int16_t q)
{
    if (q < 1 || q > kQueueCount)
        return;
    QueueDefinition& queue = QueueTable[q];
    EName->SetText(queue.name);
    ELaunch->SetText(queue.launch);
    EOptions->SetText(queue.options);

    CBWriteControlFile->SetChecked(queue.writecontrolfile);
    CBLaunchMinimized->SetChecked(queue.launchminimized);
    CBPrintbanner->SetChecked(queue.banner);
    CBFFattheend->SetChecked(queue.ffattheend);

    // A printer that is no longer installed (or none) leaves the queue without a printer.
    int entry = CBPrinters->Items().IndexOf(queue.driver + std::string(kOnWord) + queue.port);
    if (entry >= 0) {
        CBPrinters->SetItemIndex(entry);
        return;
    }
    CBPrinters->SetItemIndex(kNoPrinterIndex);
    queue.driver.clear();
    queue.port.clear();
}

// 'TFSetup::CBQueuesChange()' - stores the queue left and shows the queue picked.
void TFSetup::CBQueuesChange(vcl::TObject*)
{
    if (CBQueues->ItemIndex() < 0)
        return;
    PrevQueue = CurrentQueue;
    CurrentQueue = static_cast<std::int16_t>(CBQueues->ItemIndex() + 1);
    StoreForm(PrevQueue);
    ShowQueue(CurrentQueue);
}

// 'TFSetup::StoreForm()' - the server controls and the queue controls into memory (record q).
void TFSetup::StoreForm(std::int16_t q)
{
    if (BlockedSetup || q < 1 || q > kQueueCount)
        return;

    ServerPort = Low16(SEPort->Value());
    UseLogFile = CBLogFile->Checked();
    DeleteOldFiles = CBDeleteoldfiles->Checked();
    UseHostsLpd = CBUSeHostLPD->Checked();
    ShowCloseDialog = CBShowCloseDialog->Checked();

    QueueDefinition& queue = QueueTable[q];
    queue.name = CountedText(EName->Text());
    queue.launch = CountedText(ELaunch->Text());
    queue.options = CountedText(EOptions->Text());

    queue.writecontrolfile = CBWriteControlFile->Checked();
    queue.uselogfile = CBLogFile->Checked();
    queue.launchminimized = CBLaunchMinimized->Checked();
    queue.banner = CBPrintbanner->Checked();
    queue.ffattheend = CBFFattheend->Checked();

    int entry = CBPrinters->ItemIndex();
    if (entry < 0)
        return;   // no entry selected: driver and port stay
    if (entry == kNoPrinterIndex) {
        queue.driver.clear();
        queue.port.clear();
        return;
    }
    SplitPrinter(CBPrinters->Items()[entry], queue.driver, queue.port);
}

// 'TFSetup::BOkClick()' - stores the queue shown, saves the settings and closes.
void TFSetup::BOkClick(vcl::TObject*)
{
    int entry = CBQueues->ItemIndex();
    StoreForm(static_cast<std::int16_t>(entry >= 0 ? entry + 1 : CurrentQueue));
    SaveSettings();
    SetModalResult(vcl::mrOk);
}

// 'TFSetup::BCancelClick()' - closes; what earlier switches stored stays in memory.
void TFSetup::BCancelClick(vcl::TObject*)
{
    SetModalResult(vcl::mrCancel);
}

// 'TFSetup::SaveSettings()' - stores the queue shown once more and writes tarnwick.ini.
void TFSetup::SaveSettings()
{
    if (BlockedSetup)
        return;
    int entry = CBQueues->ItemIndex();
    StoreForm(static_cast<std::int16_t>(entry >= 0 ? entry + 1 : CurrentQueue));
    if (!::SaveSettings())
        vcl::ShowMessage(kSaveErrorNotice);
}

// 'TFSetup::DriveComboBox1Change()' - the directory list moves to the drive picked.
void TFSetup::DriveComboBox1Change(vcl::TObject*)
{
    DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
}

// 'TFSetup::BLaunchClick()' - the launcher chooser; a confirmed file goes into ELaunch.
void TFSetup::BLaunchClick(vcl::TObject*)
{
    OpenDialog1->InitialDir = ProgramDir;
    OpenDialog1->FilterIndex = 1;
    if (OpenDialog1->Execute())
        ELaunch->SetText(OpenDialog1->FileName);
}

// 'TFSetup::TestCommandLine()' - launcher, copy, printer words and options, as a job's line.
std::string TFSetup::TestCommandLine(const std::string& testCopy) const
{
    // Printer words of the selected entry; "NONE" (or no entry) gives two empty words.
    std::string device;
    std::string port;
    int entry = CBPrinters->ItemIndex();
    if (entry > kNoPrinterIndex)
        SplitPrinter(CBPrinters->Items()[entry], device, port);
    PrinterNameToWord(device);

    std::string launcher = ELaunch->Text();
    std::string options = EOptions->Text();
    char line[kLauncherLineMax + 1];
    if (!BuildLauncherCommand({launcher, testCopy, device, port, options}, line))
        return "";
    return line;
}

// 'TFSetup::BTestPrinterClick()' - copies test.prn to test.prx and starts the launcher on it.
void TFSetup::BTestPrinterClick(vcl::TObject*)
{
    // The launcher gets a copy of test.prn (test.prx), never the file itself.
    std::string source = ProgramDir + kTestFile;
    std::string copy = source;
    copy.back() = kTestCopyLast;
    CopyFile(copy, source);   // the launcher is started whatever the copy gave

    std::string line = TestCommandLine(copy);
    UINT code = line.empty() ? kLineTooLong : WinExec(line.c_str(), SW_SHOW);
    if (code >= win::kExecStarted)
        vcl::ShowMessage(kLaunchedText);
    else
        vcl::ShowMessage(kLaunchErrorText + std::to_string(code));
}

// 'CopyFile()' - the source's bytes into a new destination, in blocks of 200 bytes.
bool CopyFile(const std::string& destination, const std::string& source)
{
    HFILE from = _lopen(source.c_str(), OF_READ);
    HFILE to = _lcreat(destination.c_str(), ATTR_NORMAL);

    char block[kCopyBlock];
    UINT read = 0;
    bool whole = false;
    do {
        read = from == HFILE_ERROR ? static_cast<UINT>(HFILE_ERROR) : _lread(from, block, kCopyBlock);
        if (read == static_cast<UINT>(HFILE_ERROR)) {
            whole = false;   // a failed read writes nothing
            break;
        }
        UINT written = 0;
        if (read > 0)
            written = to == HFILE_ERROR ? static_cast<UINT>(HFILE_ERROR) : _lwrite(to, block, read);
        whole = written == read;
    } while (read == kCopyBlock && whole);

    if (from != HFILE_ERROR)
        _lclose(from);
    // A write kept back by the file layer fails at the latest when the copy is closed.
    if (to == HFILE_ERROR || _lclose(to) == HFILE_ERROR)
        whole = false;
    return whole;
}

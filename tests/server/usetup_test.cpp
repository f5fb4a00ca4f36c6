// The setup dialog on its own: its layout, the ten queue entries, showing and storing a queue,
// the printer list from WIN.INI, the port box, OK and Cancel, the read-only setup, the launcher
// chooser, the Test button and CopyFile.
#include "server/usetup.h"

#include "server/settings.h"
#include "tests/support/recording_program.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace testsupport;

namespace {

// Drives the setup dialog through the global FSetup against a temporary drive and checks what
// lands in three places: the controls, the records in memory (QueueTable and the server globals)
// and the settings file. Showing the dialog loads the controls from memory, StoreForm() or a
// switch of queues takes them back into memory, and OK also writes the file. The fixture therefore
// sets up the drive and the globals before it creates the form, and a test changes memory before
// Show() and controls after it. TestButton adds a recording launcher to this, while the CopyFile
// tests at the end need only a drive.
constexpr int kWait = 5000;   // milliseconds a launcher may take to start

// A WIN.INI with two printers on three ports and a device whose name holds " on ".
constexpr char kWinIni[] =
    "[windows]\r\nspooler=yes\r\n"
    "[devices]\r\n"
    "Office Laser 3=HPPCL5E,LPT1:,FILE:\r\n"
    "Plotter on Desk=PLOTTER,COM2:\r\n";

// The tests select and expect printers by position in this list, so its order matters: 0 is no
// printer, 1 and 2 are the laser on its two ports, 3 is the plotter. A change to kWinIni has to be
// followed here and in the numbers the tests use.
const std::vector<std::string> kPrinters = {"NONE", "Office Laser 3 on LPT1:", "Office Laser 3 on FILE:",
                                            "Plotter on Desk on COM2:"};

// 'Entries()' - the texts of a combo box's list.
std::vector<std::string> Entries(const vcl::TComboBox* box)
{
    return box->Items().ToVector();
}

// 'Pick()' - what the operator's choice of an entry of a list does.
void Pick(vcl::TComboBox* box, int index)
{
    // Qt sends activated() only for a choice made by the user, so setting the index alone would
    // not run a handler tied to that signal. The index is set first so that such a handler already
    // finds the new entry selected.
    box->Combo()->setCurrentIndex(index);
    emit box->Combo()->activated(index);
}

// 'ScreenshotPath()' - a file in the build folder's screenshots directory.
std::string ScreenshotPath(const std::string& name)
{
    std::string dir = std::string(SUITE_BIN_DIR) + "/../screenshots";
    // A directory that already exists is no error here, so whichever test saves a picture first
    // creates it.
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// The dialog, created as at program start, on a drive of its own with a WIN.INI, the program
// directory C:\PROG and a settings file C:\PROG\tarnwick.ini; no print system is reachable.
class SetupDialog : public ::testing::Test {
protected:
    // Members are constructed in the order they are declared, so the drive has to stand before
    // noCups, whose initializer calls drive.host(). It is also destroyed after the members below
    // it.
    DriveSandbox drive;
    ScopedEnv noCups{"CUPS_SERVER", drive.host("no-cups.sock")};
    // Held by pointer so that ExpectBoxes() can replace the recorder in the middle of a test.
    std::unique_ptr<vcl::ScopedMessageBoxes> boxes = std::make_unique<vcl::ScopedMessageBoxes>();

    // The order counts: directories, WIN.INI, settings file and globals come first and the form
    // last, because the form already fills its printer list when it is created. The globals
    // outlive a single test, so they are set again here rather than trusted to hold their
    // defaults.
    SetupDialog()
    {
        std::filesystem::create_directories(drive.host("WINDOWS"));
        std::filesystem::create_directories(drive.host("PROG"));
        std::filesystem::create_directories(drive.host("SPOOL"));
        WriteFile(drive.host("WINDOWS/WIN.INI"), kWinIni);
        WriteFile(drive.host("PROG/tarnwick.ini"), "[server]\r\nblockedsetup=0\r\ntimeout=33\r\n");
        ServerPort = 515;
        ShowCloseDialog = true;
        UseLogFile = true;
        SpoolDir = "C:\\SPOOL";
        BlockedSetup = false;
        DeleteOldFiles = false;
        UseHostsLpd = false;
        // A queue stored by an earlier test in the same process would otherwise show up in this
        // one.
        for (QueueDefinition& queue : QueueTable)
            queue = QueueDefinition{};
        ProgramDir = "C:\\PROG";
        SettingsPath = "C:\\PROG\\tarnwick.ini";
        SettingsFile = std::make_unique<vcl::TIniFile>(SettingsPath);
        // CreateForm() fills in FSetup itself, so each test starts with a fresh dialog that has
        // been created but not shown.
        vcl::Application->CreateForm(FSetup);
    }

    // Runs after a failed assertion too, so a dialog that a test left open is still removed here.
    ~SetupDialog() override
    {
        delete FSetup;
        FSetup = nullptr;
        SettingsFile.reset();
        // A test's hook may hold references to that test's local variables, which are gone by now;
        // leaving it installed would let a later test call into them.
        vcl::SetOpenDialogHook({});
        boxes.reset();
    }

    // 'Expect()' - the notices the next steps show.
    void ExpectBoxes()
    {
        // Assigning without this reset would construct the new recorder while the old one is still
        // alive. With it the two never overlap, and the counts a test checks afterwards start from
        // zero.
        boxes.reset();
        boxes = std::make_unique<vcl::ScopedMessageBoxes>();
    }

    // 'ShowModalAnd()' - shows the dialog modally; while it is shown runs the operator's steps,
    // which end with a button (the dialog is cancelled when they do not close it).
    vcl::TModalResult ShowModalAnd(const std::function<void()>& steps)
    {
        // ShowModal() does not return until the dialog closes, so the steps are queued beforehand
        // and run from the dialog's own event loop. Capturing by reference works because this
        // function is still waiting in ShowModal() when the timer fires.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(FSetup->Modal());
            steps();
            // Without this, steps that press no button, or that leave early on a failed ASSERT,
            // would keep ShowModal() waiting for ever. A result already set by OK or Cancel is
            // left as it is.
            if (FSetup->ModalResult() == vcl::mrNone)
                FSetup->SetModalResult(vcl::mrCancel);
        });
        return FSetup->ShowModal();
    }

    // Reads the raw bytes from the host side, so a comparison of two readings notices a change in
    // layout or line ends as well as in values.
    std::string Ini() const { return ReadFile(drive.host("PROG/tarnwick.ini")); }
};

// ---- Layout ----

struct Place {
    // One row of the layout table. A null caption means the caption is not compared, which is used
    // for controls such as list boxes and edit fields.
    const char* name;
    std::function<vcl::TControl*()> control;
    int left, top, width, height;   // width and height -1: the text decides (labels)
    const char* caption;
};

// Walks a table of controls and compares position, size and caption with the form. The ampersands
// in the captions are part of the comparison, since they mark the shortcut letter: "&Launch"
// answers to Alt+L.
TEST_F(SetupDialog, EveryControlStandsAtItsPlaceWithItsCaption)
{
    EXPECT_EQ(FSetup->Caption(), "Setup");
    EXPECT_EQ(FSetup->ClientWidth(), 475);
    EXPECT_EQ(FSetup->ClientHeight(), 409);
    EXPECT_EQ(FSetup->BorderStyle(), vcl::bsDialog);
    TFSetup& f = *FSetup;
    const std::vector<Place> places = {
        {"DirectoryListBox1", [&] { return f.DirectoryListBox1; }, 8, 16, 273, 65, nullptr},
        {"DriveComboBox1", [&] { return f.DriveComboBox1; }, 290, 16, 177, 22, nullptr},
        {"SEPort", [&] { return f.SEPort; }, 416, 48, 51, 26, nullptr},
        {"CBLogFile", [&] { return f.CBLogFile; }, 8, 88, 73, 17, "&Log file"},
        {"CBDeleteoldfiles", [&] { return f.CBDeleteoldfiles; }, 104, 88, 201, 17, "Delete old files at startup"},
        {"CBUSeHostLPD", [&] { return f.CBUSeHostLPD; }, 312, 88, 137, 17, "Use hosts.lpd"},
        {"CBShowCloseDialog", [&] { return f.CBShowCloseDialog; }, 8, 112, 145, 17, "Show close dialog"},
        {"PQueues", [&] { return f.PQueues; }, 8, 160, 465, 217, nullptr},
        {"CBQueues", [&] { return f.CBQueues; }, 104, 168, 217, 24, nullptr},
        {"BTestPrinter", [&] { return f.BTestPrinter; }, 384, 168, 81, 25, "Test"},
        {"EName", [&] { return f.EName; }, 104, 200, 145, 25, nullptr},
        {"BLaunch", [&] { return f.BLaunch; }, 16, 232, 81, 25, "&Launch"},
        {"ELaunch", [&] { return f.ELaunch; }, 104, 232, 353, 25, nullptr},
        {"CBPrinters", [&] { return f.CBPrinters; }, 104, 264, 353, 24, nullptr},
        {"EOptions", [&] { return f.EOptions; }, 104, 296, 353, 25, nullptr},
        {"CBWriteControlFile", [&] { return f.CBWriteControlFile; }, 24, 328, 137, 17, "&Write Control File"},
        {"CBLaunchMinimized", [&] { return f.CBLaunchMinimized; }, 184, 328, 145, 17, "&Minimize launcher"},
        {"CBPrintbanner", [&] { return f.CBPrintbanner; }, 336, 328, 113, 17, "Print Banner"},
        {"CBFFattheend", [&] { return f.CBFFattheend; }, 24, 352, 121, 17, "FF at the end"},
        {"BCancel", [&] { return f.BCancel; }, 136, 384, 105, 25, "&Cancel"},
        {"BOk", [&] { return f.BOk; }, 256, 384, 105, 25, "Ok"},
        {"LSpoolDir", [&] { return f.LSpoolDir; }, 8, 0, -1, -1, "Spool dir:"},
        {"LDrive", [&] { return f.LDrive; }, 288, 0, -1, -1, "Drive:"},
        {"LPort", [&] { return f.LPort; }, 376, 56, -1, -1, "Port:"},
        {"LQueuesHeading", [&] { return f.LQueuesHeading; }, 136, 144, -1, -1, "Definition of the printer queues;"},
        {"LQueue", [&] { return f.LQueue; }, 48, 176, -1, -1, "Queue:"},
        {"LName", [&] { return f.LName; }, 56, 208, -1, -1, "Name:"},
        {"LPrinters", [&] { return f.LPrinters; }, 24, 272, -1, -1, "Driver/Port:"},
        {"LOptions", [&] { return f.LOptions; }, 40, 304, -1, -1, "Options:"},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        vcl::TControl* c = p.control();
        EXPECT_EQ(c->Left(), p.left);
        EXPECT_EQ(c->Top(), p.top);
        // Labels carry -1 and skip the size check, because their size follows the font; the next
        // test checks that they still fit.
        if (p.width >= 0) {
            EXPECT_EQ(c->Width(), p.width);
            EXPECT_EQ(c->Height(), p.height);
        }
        if (p.caption) {
            EXPECT_EQ(c->Caption(), p.caption);
        }
    }
    EXPECT_TRUE(f.ELaunch->ReadOnly());
    EXPECT_EQ(f.CBQueues->Style(), vcl::csDropDownList);
    EXPECT_EQ(f.CBPrinters->Style(), vcl::csDropDownList);
    // These two bounds are what the port tests further down rely on: a port of 5150 becomes 1000
    // and a port of 0 becomes 1.
    EXPECT_EQ(f.SEPort->MinValue(), 1);
    EXPECT_EQ(f.SEPort->MaxValue(), 1000);
    // Default makes Enter press Ok and Cancel makes Escape press the cancel button, so both keys
    // work without the focus being on a button.
    EXPECT_TRUE(f.BOk->Default());
    EXPECT_TRUE(f.BCancel->Cancel());
    EXPECT_EQ(f.PQueues->BevelOuter(), vcl::bvRaised);
    EXPECT_EQ(f.OpenDialog1->Title, "Choose a launcher:");
}

// Measures the texts in the font actually in use instead of comparing fixed sizes, so it can fail
// on a machine with wider fonts although every control stands at its place.
TEST_F(SetupDialog, NoTextIsCutAndNoLabelRunsIntoItsControl)
{
    TFSetup& f = *FSetup;
    // Check boxes: the box and its whole caption fit the control's width.
    for (vcl::TCheckBox* box : {f.CBLogFile, f.CBDeleteoldfiles, f.CBUSeHostLPD, f.CBShowCloseDialog,
                                f.CBWriteControlFile, f.CBLaunchMinimized, f.CBPrintbanner, f.CBFFattheend}) {
        SCOPED_TRACE(box->Caption());
        // The size hint is the width Qt needs for the box, the gap and the whole caption; a larger
        // hint than the control's width would mean a cut caption.
        EXPECT_LE(box->Handle()->sizeHint().width(), box->Width());
    }
    // Labels: each ends before the control it names, and the heading above the frame.
    struct Pair {
        vcl::TLabel* label;
        vcl::TControl* control;
    };
    for (const Pair& p : {Pair{f.LQueue, f.CBQueues}, Pair{f.LName, f.EName}, Pair{f.LPrinters, f.CBPrinters},
                          Pair{f.LOptions, f.EOptions}, Pair{f.LPort, f.SEPort}}) {
        SCOPED_TRACE(p.label->Caption());
        // The room follows from the layout table: LPort starts at 376 and its box at 416, so
        // "Port:" may be at most 40 pixels wide, while "Queue:" has the 56 pixels from 48 to 104.
        EXPECT_LE(p.label->Left() + p.label->Width(), p.control->Left());
    }
    // The heading starts at 144 and the frame at 160, which leaves it 16 pixels of height.
    EXPECT_LE(f.LQueuesHeading->Top() + f.LQueuesHeading->Height(), f.PQueues->Top());
    EXPECT_LE(f.LSpoolDir->Top() + f.LSpoolDir->Height(), f.DirectoryListBox1->Top());
    EXPECT_LE(f.LDrive->Top() + f.LDrive->Height(), f.DriveComboBox1->Top());
    EXPECT_LE(f.LQueuesHeading->Left() + f.LQueuesHeading->Width(), f.ClientWidth());
}

TEST_F(SetupDialog, ScreenshotOfTheDialogShowingAQueue)
{
    // The record is filled before Show(), which is what loads queue 1 into the controls. The test
    // itself checks only that the picture could be saved.
    QueueTable[1] = {"lp", "C:\\LPD\\DX_COOK.EXE", "Office Laser 3", "LPT1:", "", true, false, false, true, false};
    FSetup->Show();
    ASSERT_TRUE(FSetup->SaveScreenshot(ScreenshotPath("setup_dialog.png")));
    FSetup->Hide();
}

// ---- Showing ----

TEST_F(SetupDialog, EveryShowingHoldsTenQueueEntriesAndStartsWithQueueOne)
{
    QueueTable[1].name = "first";
    QueueTable[4].name = "fourth";
    // Shown three times because a list that is filled again without being cleared would be right
    // once and then hold 20 and 30 entries.
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        ShowModalAnd([&] {
            std::vector<std::string> expected;
            for (int q = 1; q <= 10; ++q)
                expected.push_back("Queue " + std::to_string(q));
            EXPECT_EQ(Entries(FSetup->CBQueues), expected);
            // Entries count from 0 and queues from 1, so entry 0 is queue 1 and the pick of entry
            // 3 below shows QueueTable[4].
            EXPECT_EQ(FSetup->CBQueues->ItemIndex(), 0);
            EXPECT_EQ(FSetup->EName->Text(), "first");
            EXPECT_EQ(FSetup->PrevQueue, 1);
            EXPECT_EQ(FSetup->CurrentQueue, 1);
            Pick(FSetup->CBQueues, 3);   // left on queue 4: the next showing starts again at 1
            EXPECT_EQ(FSetup->EName->Text(), "fourth");
            FSetup->BCancel->Click();
        });
    }
}

// The port and the four flags are all set to something other than the fixture's values, so a
// control that Show() failed to load would be noticed.
TEST_F(SetupDialog, ShowingPutsTheServerValuesIntoTheControls)
{
    ServerPort = 721;
    UseLogFile = false;
    DeleteOldFiles = true;
    ShowCloseDialog = false;
    UseHostsLpd = true;
    FSetup->Show();
    EXPECT_TRUE(FSetup->BOk->Enabled());
    EXPECT_EQ(FSetup->SEPort->Text(), "721");
    EXPECT_FALSE(FSetup->CBLogFile->Checked());
    EXPECT_TRUE(FSetup->CBDeleteoldfiles->Checked());
    EXPECT_FALSE(FSetup->CBShowCloseDialog->Checked());
    EXPECT_TRUE(FSetup->CBUSeHostLPD->Checked());
    EXPECT_EQ(FSetup->DirectoryListBox1->Directory(), "C:\\SPOOL");
    EXPECT_EQ(FSetup->DriveComboBox1->Drive(), 'c');
    FSetup->Hide();
}

// Covers what is displayed for a port in memory that the box cannot hold, such as -7 shown as 1.
// That OK then makes the displayed value the real one is checked by the test of port 5150 below.
TEST_F(SetupDialog, PortsOutsideTheBoxShowAsItsNearestBound)
{
    struct Case {
        std::int16_t inMemory;
        const char* shown;
    };
    for (Case c : {Case{5150, "1000"}, Case{1000, "1000"}, Case{0, "1"}, Case{-7, "1"}}) {
        SCOPED_TRACE(c.inMemory);
        ServerPort = c.inMemory;
        FSetup->Show();
        EXPECT_EQ(FSetup->SEPort->Text(), c.shown);
        FSetup->Hide();
    }
}

// Browsing to another drive in the dialog is not a choice of spool directory: StoreForm() leaves
// SpoolDir alone, and the next showing returns to it.
TEST_F(SetupDialog, PickingADriveShowsThatDrivesDirectoryAndStoresNothing)
{
    TempDir driveD;
    std::filesystem::create_directories(driveD / "JOBS");
    ScopedEnv mapD("WIN16_DRIVE_D", driveD.path());
    // The fixture's dialog was created before D: was mapped, so it is replaced by one created with
    // the mapping in place.
    delete FSetup;
    vcl::Application->CreateForm(FSetup);
    FSetup->Show();
    FSetup->DirectoryListBox1->SetDirectory("D:\\JOBS");   // D: has a current directory now
    // Going back to C: first makes the drive box the only thing that can lead to D: again. Landing
    // in D:\JOBS and not in the root shows that the drive's current directory is remembered.
    FSetup->DirectoryListBox1->SetDirectory("C:\\SPOOL");
    FSetup->DriveComboBox1->SetDrive('d');
    EXPECT_EQ(FSetup->DirectoryListBox1->Directory(), "D:\\JOBS");
    FSetup->StoreForm(1);
    EXPECT_EQ(SpoolDir, "C:\\SPOOL");
    FSetup->Hide();

    // The next showing is on the spool directory again.
    FSetup->Show();
    EXPECT_EQ(FSetup->DirectoryListBox1->Directory(), "C:\\SPOOL");
    EXPECT_EQ(FSetup->DriveComboBox1->Drive(), 'c');
    FSetup->Hide();
}

// ---- The printer list ----

TEST_F(SetupDialog, PrinterListIsNoneThenEveryDeviceOnEachOfItsPorts)
{
    // The dialog has not been shown at this point, so the list must have been filled when the form
    // was created.
    EXPECT_EQ(Entries(FSetup->CBPrinters), kPrinters);
    EXPECT_EQ(FSetup->CBPrinters->ItemIndex(), 0);
}

TEST_F(SetupDialog, WithoutPrintersTheListHoldsOnlyNoneAndAQueueLosesItsPrinter)
{
    // The form reads WIN.INI as it is created, so the old one is deleted, the file replaced, and
    // only then a new one made.
    delete FSetup;
    WriteFile(drive.host("WINDOWS/WIN.INI"), "[windows]\r\nspooler=yes\r\n");
    vcl::Application->CreateForm(FSetup);
    EXPECT_EQ(Entries(FSetup->CBPrinters), std::vector<std::string>{"NONE"});
    QueueTable[1] = {"lp", "", "Office Laser 3", "LPT1:", "", false, false, false, false, false};
    // Showing looks up the printer of queue 1, finds no such entry, selects NONE and clears driver
    // and port in the record. This happens in memory without any store or OK.
    FSetup->Show();
    EXPECT_EQ(FSetup->CBPrinters->ItemIndex(), 0);
    EXPECT_EQ(QueueTable[1].driver, "");
    EXPECT_EQ(QueueTable[1].port, "");
    FSetup->Hide();
}

// RefreshPrinters() rebuilds the list and follows the selected entry by its text, ignoring letter
// case, not by its position. Unlike a showing, it does not clear the record of a queue whose
// printer has gone.
TEST_F(SetupDialog, RefreshKeepsTheSelectedPrinterWhileItIsInstalledAndLeavesTheQueuesAlone)
{
    QueueTable[1] = {"lp", "", "Office Laser 3", "FILE:", "", false, false, false, false, false};
    FSetup->Show();
    ASSERT_EQ(FSetup->CBPrinters->ItemIndex(), 2);

    // A new printer in front: the same entry, now at another place, stays selected.
    WriteFile(drive.host("WINDOWS/WIN.INI"), "[devices]\r\nNew Jet=JET,LPT3:\r\n"
                                             "office laser 3=HPPCL5E,LPT1:,FILE:\r\n");
    FSetup->RefreshPrinters();
    EXPECT_EQ(Entries(FSetup->CBPrinters),
              (std::vector<std::string>{"NONE", "New Jet on LPT3:", "office laser 3 on LPT1:", "office laser 3 on FILE:"}));
    // The list is now NONE 0, New Jet 1, laser on LPT1: 2, laser on FILE: 3, so the entry selected
    // before at 2 has moved to 3.
    EXPECT_EQ(FSetup->CBPrinters->ItemIndex(), 3);

    // The selected printer gone: NONE; the queue keeps its printer in memory.
    WriteFile(drive.host("WINDOWS/WIN.INI"), "[devices]\r\nNew Jet=JET,LPT3:\r\n");
    FSetup->RefreshPrinters();
    EXPECT_EQ(Entries(FSetup->CBPrinters), (std::vector<std::string>{"NONE", "New Jet on LPT3:"}));
    EXPECT_EQ(FSetup->CBPrinters->ItemIndex(), 0);
    // Only the selection has fallen back to NONE. Storing the queue in this state would empty its
    // driver and port, as the storing test shows for entry 0.
    EXPECT_EQ(QueueTable[1].driver, "Office Laser 3");
    EXPECT_EQ(QueueTable[1].port, "FILE:");
    FSetup->Hide();
}

// ---- Showing a queue ----

struct ShownPrinter {
    const char* name;
    const char* driver;
    const char* port;
    int selected;                // entry of CBPrinters
    const char* driverAfter;     // the record in memory afterwards
    const char* portAfter;
};

// Device and port must both match an installed entry, in any letter case. A match leaves the
// record's own spelling as it was, while a miss selects NONE and empties both fields. Each case
// runs again with BlockedSetup, because the clearing in memory happens there too.
TEST_F(SetupDialog, AQueueShowsTheEntryOfItsPrinterOrNoneAndThenHasNoPrinter)
{
    const ShownPrinter cases[] = {
        {"exact", "Office Laser 3", "FILE:", 2, "Office Laser 3", "FILE:"},
        {"other letter case", "OFFICE laser 3", "lpt1:", 1, "OFFICE laser 3", "lpt1:"},
        {"device with on", "Plotter on Desk", "COM2:", 3, "Plotter on Desk", "COM2:"},
        {"not installed", "Gone Printer", "LPT1:", 0, "", ""},
        {"installed on another port", "Office Laser 3", "LPT2:", 0, "", ""},
        {"no printer", "", "", 0, "", ""},
    };
    for (bool blocked : {false, true}) {
        for (const ShownPrinter& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (blocked ? ", blocked" : ""));
            BlockedSetup = blocked;
            // The record is written anew for each case, since the showing before may have emptied
            // its driver and port.
            QueueTable[1] = {"lp", "L", c.driver, c.port, "o", false, false, false, false, false};
            FSetup->Show();
            EXPECT_EQ(FSetup->CBPrinters->ItemIndex(), c.selected);
            EXPECT_EQ(QueueTable[1].driver, c.driverAfter);
            EXPECT_EQ(QueueTable[1].port, c.portAfter);
            FSetup->Hide();
        }
    }
}

TEST_F(SetupDialog, AQueueShowsItsTextsAndFlags)
{
    // The two records hold opposite values in every flag, so a check box that kept its state from
    // the queue shown before would be noticed.
    QueueTable[3] = {"raw", "C:\\LPD\\DX_BIN.EXE", "Office Laser 3", "LPT1:", "-x", true, true, false, true, false};
    QueueTable[4] = {"text", "C:\\LPD\\QX_COOK.EXE", "", "", "", false, false, true, false, true};
    FSetup->Show();
    Pick(FSetup->CBQueues, 2);
    EXPECT_EQ(FSetup->EName->Text(), "raw");
    EXPECT_EQ(FSetup->ELaunch->Text(), "C:\\LPD\\DX_BIN.EXE");
    EXPECT_EQ(FSetup->EOptions->Text(), "-x");
    EXPECT_TRUE(FSetup->CBWriteControlFile->Checked());
    EXPECT_FALSE(FSetup->CBLaunchMinimized->Checked());
    EXPECT_TRUE(FSetup->CBPrintbanner->Checked());
    EXPECT_FALSE(FSetup->CBFFattheend->Checked());
    Pick(FSetup->CBQueues, 3);
    EXPECT_EQ(FSetup->EName->Text(), "text");
    EXPECT_FALSE(FSetup->CBWriteControlFile->Checked());
    EXPECT_TRUE(FSetup->CBLaunchMinimized->Checked());
    EXPECT_FALSE(FSetup->CBPrintbanner->Checked());
    EXPECT_TRUE(FSetup->CBFFattheend->Checked());
    // PrevQueue is the queue just left and CurrentQueue the one now shown; after the picks of
    // entries 2 and 3 these are queues 3 and 4.
    EXPECT_EQ(FSetup->PrevQueue, 3);
    EXPECT_EQ(FSetup->CurrentQueue, 4);
    FSetup->Hide();
}

// ---- Storing ----

struct StoredPrinter {
    const char* name;
    int entry;   // -1: no entry selected
    const char* driver;
    const char* port;
};

// Entry 3, "Plotter on Desk on COM2:", is cut at its first " on " and gives the driver "Plotter"
// and the port "Desk on COM2:". With no entry selected, StoreForm() leaves driver and port
// untouched instead of emptying them.
TEST_F(SetupDialog, StoringAPrinterEntrySplitsItAtTheFirstOn)
{
    const StoredPrinter cases[] = {
        {"none", 0, "", ""},
        {"device and port", 1, "Office Laser 3", "LPT1:"},
        {"device name holding on", 3, "Plotter", "Desk on COM2:"},
        {"nothing selected keeps the record's printer", -1, "Kept Printer", "LPT9:"},
    };
    for (const StoredPrinter& c : cases) {
        SCOPED_TRACE(c.name);
        FSetup->Show();
        // Set after Show(), because a showing would clear this printer: it is not among the
        // installed ones.
        QueueTable[1].driver = "Kept Printer";
        QueueTable[1].port = "LPT9:";
        FSetup->CBPrinters->SetItemIndex(c.entry);
        FSetup->StoreForm(1);
        EXPECT_EQ(QueueTable[1].driver, c.driver);
        EXPECT_EQ(QueueTable[1].port, c.port);
        FSetup->Hide();
    }
}

TEST_F(SetupDialog, StoringTakesTheServerControlsAndTheQueueControlsIntoTheRecord)
{
    FSetup->Show();
    FSetup->SEPort->SetText("721");
    FSetup->CBLogFile->SetChecked(false);
    FSetup->CBDeleteoldfiles->SetChecked(true);
    FSetup->CBUSeHostLPD->SetChecked(true);
    FSetup->CBShowCloseDialog->SetChecked(false);
    FSetup->EName->SetText("office");
    FSetup->ELaunch->SetText("C:\\LPD\\QX_BIN.EXE");
    // Longer than a record keeps: of these 300 characters the check below expects the first 255.
    FSetup->EOptions->SetText(std::string(300, 'o'));
    FSetup->CBWriteControlFile->SetChecked(true);
    FSetup->CBLaunchMinimized->SetChecked(true);
    FSetup->CBPrintbanner->SetChecked(true);
    FSetup->CBFFattheend->SetChecked(true);
    // StoreForm() writes to the queue it is given, not to the one on display. Queue 1 is shown
    // here, yet queue 7 receives the values and queue 1 stays empty.
    FSetup->StoreForm(7);
    EXPECT_EQ(ServerPort, 721);
    EXPECT_FALSE(UseLogFile);
    EXPECT_TRUE(DeleteOldFiles);
    EXPECT_TRUE(UseHostsLpd);
    EXPECT_FALSE(ShowCloseDialog);
    EXPECT_EQ(SpoolDir, "C:\\SPOOL");
    const QueueDefinition& q = QueueTable[7];
    EXPECT_EQ(q.name, "office");
    EXPECT_EQ(q.launch, "C:\\LPD\\QX_BIN.EXE");
    EXPECT_EQ(q.options, std::string(255, 'o'));
    EXPECT_TRUE(q.writecontrolfile);
    EXPECT_FALSE(q.uselogfile);   // follows the log-file box
    EXPECT_TRUE(q.launchminimized);
    EXPECT_TRUE(q.banner);
    EXPECT_TRUE(q.ffattheend);
    EXPECT_EQ(QueueTable[1].name, "");
    FSetup->Hide();
}

// Text that is no number counts as 1, and numbers outside 1 to 1000 go to the nearer bound: "5150"
// gives 1000, "0" gives 1, and "999" is taken as typed.
TEST_F(SetupDialog, ThePortBoxStoresItsBoundsAndOneForAnEmptyText)
{
    struct Case {
        const char* typed;
        std::int16_t stored;
    };
    for (Case c : {Case{"", 1}, Case{"abc", 1}, Case{"5150", 1000}, Case{"0", 1}, Case{"999", 999}}) {
        SCOPED_TRACE(c.typed);
        FSetup->Show();
        FSetup->SEPort->SetText(c.typed);
        FSetup->StoreForm(1);
        EXPECT_EQ(ServerPort, c.stored);
        FSetup->Hide();
    }
}

// The operator touches nothing here. Showing already brings the value into the box's range, so
// pressing OK alone replaces 5150 with 1000, in memory and in the file.
TEST_F(SetupDialog, APortOf5150IsShownAs1000AndOkStores1000)
{
    ServerPort = 5150;
    ShowModalAnd([&] {
        EXPECT_EQ(FSetup->SEPort->Text(), "1000");
        FSetup->BOk->Click();
    });
    EXPECT_EQ(ServerPort, 1000);
    // A second TIniFile reads the values back, so the check does not depend on the object the
    // dialog saves through.
    vcl::TIniFile ini("C:\\PROG\\tarnwick.ini");
    EXPECT_EQ(ini.ReadInteger("server", "port", 0), 1000);
}

// ---- OK and Cancel ----

TEST_F(SetupDialog, SwitchingStoresTheQueueLeftCancelKeepsItInMemoryAndALaterOkWritesIt)
{
    std::string before = Ini();
    EXPECT_EQ(ShowModalAnd([&] {
                  Pick(FSetup->CBQueues, 1);
                  FSetup->EName->SetText("second");
                  FSetup->CBPrinters->SetItemIndex(1);
                  Pick(FSetup->CBQueues, 4);   // stores queue 2
                  FSetup->EName->SetText("fifth, not stored");
                  FSetup->BCancel->Click();
              }),
              vcl::mrCancel);
    EXPECT_EQ(QueueTable[2].name, "second");
    EXPECT_EQ(QueueTable[2].driver, "Office Laser 3");
    EXPECT_EQ(QueueTable[2].port, "LPT1:");
    EXPECT_EQ(QueueTable[5].name, "");
    EXPECT_EQ(Ini(), before);

    EXPECT_EQ(ShowModalAnd([&] { FSetup->BOk->Click(); }), vcl::mrOk);
    vcl::TIniFile ini("C:\\PROG\\tarnwick.ini");
    EXPECT_EQ(ini.ReadString("queue2", "name", ""), "second");
    EXPECT_EQ(ini.ReadString("queue2", "driver", ""), "Office Laser 3");
    EXPECT_EQ(ini.ReadString("queue2", "port", ""), "LPT1:");
    // The default "?" tells an empty name that was written from a key that is absent.
    EXPECT_EQ(ini.ReadString("queue5", "name", "?"), "");
}

TEST_F(SetupDialog, OkStoresTheQueueShownAndWritesTheFileKeepingTheKeysItNeverWrites)
{
    // Replaces the fixture's file after the SettingsFile object was made. The keys timeout, debug
    // and the queue's uselogfile are there to be found unchanged after the save.
    WriteFile(drive.host("PROG/tarnwick.ini"),
              "[server]\r\nblockedsetup=0\r\ntimeout=33\r\ndebug=2\r\n[queue3]\r\nuselogfile=1\r\n");
    ShowModalAnd([&] {
        Pick(FSetup->CBQueues, 2);
        FSetup->EName->SetText("office");
        FSetup->ELaunch->SetText("C:\\LPD\\DX_BIN.EXE");
        FSetup->CBPrinters->SetItemIndex(2);
        FSetup->EOptions->SetText("-fast");
        FSetup->CBPrintbanner->SetChecked(true);
        FSetup->CBLogFile->SetChecked(false);
        FSetup->BOk->Click();
    });
    EXPECT_EQ(QueueTable[3].name, "office");
    EXPECT_FALSE(UseLogFile);
    vcl::TIniFile ini("C:\\PROG\\tarnwick.ini");
    EXPECT_EQ(ini.ReadString("queue3", "name", ""), "office");
    EXPECT_EQ(ini.ReadString("queue3", "launch", ""), "C:\\LPD\\DX_BIN.EXE");
    EXPECT_EQ(ini.ReadString("queue3", "driver", ""), "Office Laser 3");
    EXPECT_EQ(ini.ReadString("queue3", "port", ""), "FILE:");
    EXPECT_EQ(ini.ReadString("queue3", "options", ""), "-fast");
    EXPECT_EQ(ini.ReadString("queue3", "banner", ""), "1");
    // The log-file box is off, so the record's flag is off as well, yet the file still says 1:
    // this key is not written for a queue. The server's own uselogfile does become 0.
    EXPECT_EQ(ini.ReadString("queue3", "uselogfile", ""), "1");
    EXPECT_EQ(ini.ReadString("server", "uselogfile", ""), "0");
    EXPECT_EQ(ini.ReadString("server", "spooldir", ""), "C:\\SPOOL");
    EXPECT_EQ(ini.ReadString("server", "blockedsetup", ""), "0");
    EXPECT_EQ(ini.ReadString("server", "timeout", ""), "33");
    EXPECT_EQ(ini.ReadString("server", "debug", ""), "2");
    // Queue 10 was never touched, but its empty name is in the file, so OK writes unused queues
    // too.
    EXPECT_EQ(ini.ReadString("queue10", "name", "?"), "");
}

TEST_F(SetupDialog, AFileThatCannotBeWrittenGivesTheNoticeAndTheDialogStillCloses)
{
    ::chmod(drive.host("PROG/tarnwick.ini").c_str(), 0444);
    // Taken after the file was made read-only, to prove at the end that the failed save left its
    // bytes alone.
    std::string before = Ini();
    // Starts a fresh recorder, so the count of one below covers only what OK shows.
    ExpectBoxes();
    // A failed write does not stop the close: the result is still mrOk, and the edit has already
    // gone into QueueTable, where it stays for as long as the program runs.
    EXPECT_EQ(ShowModalAnd([&] {
                  FSetup->EName->SetText("kept in memory");
                  FSetup->BOk->Click();
              }),
              vcl::mrOk);
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].Text, "Imposible to write to ini file!");
    EXPECT_EQ(boxes->Shown()[0].Icon(), 0u);
    EXPECT_EQ(boxes->Shown()[0].Buttons(), vcl::MB_OK);
    EXPECT_EQ(QueueTable[1].name, "kept in memory");
    EXPECT_EQ(Ini(), before);
    EXPECT_FALSE(FSetup->Visible());
}

// ---- Read-only setup ----

TEST_F(SetupDialog, ABlockedSetupShowsEverythingButStoresAndSavesNothing)
{
    BlockedSetup = true;
    QueueTable[1] = {"lp", "C:\\LPD\\DX_BIN.EXE", "Office Laser 3", "LPT1:", "", false, false, false, false, false};
    QueueTable[2] = {"gone", "", "Gone Printer", "LPT1:", "", false, false, false, false, false};
    std::string before = Ini();
    ShowModalAnd([&] {
        EXPECT_FALSE(FSetup->BOk->Enabled());
        EXPECT_EQ(FSetup->EName->Text(), "lp");
        EXPECT_EQ(FSetup->CBPrinters->ItemIndex(), 1);
        FSetup->EName->SetText("changed");
        FSetup->SEPort->SetText("99");
        Pick(FSetup->CBQueues, 1);   // queue 2 shown: its printer is not installed
        // Called directly because the Ok button is disabled, which shows that the saving itself
        // refuses and not just the button.
        FSetup->SaveSettings();
        FSetup->BCancel->Click();
    });
    EXPECT_EQ(QueueTable[1].name, "lp");
    EXPECT_EQ(QueueTable[1].driver, "Office Laser 3");
    EXPECT_EQ(ServerPort, 515);
    EXPECT_EQ(QueueTable[2].driver, "");
    EXPECT_EQ(QueueTable[2].port, "");
    EXPECT_EQ(Ini(), before);
}

// ---- The launcher chooser ----

TEST_F(SetupDialog, LaunchOpensTheChooserInTheProgramDirectoryWithTheFourFileTypes)
{
    std::filesystem::create_directories(drive.host("LPD"));
    // The chosen file has to exist, because the chooser does not take a missing one, as the last
    // step of this test shows.
    WriteFile(drive.host("LPD/DX_BIN.EXE"), "");
    std::vector<vcl::OpenDialogRequest> seen;
    std::optional<std::string> answer = "C:\\LPD\\DX_BIN.EXE";
    // The hook stands in for the real file dialog. It reads answer by reference, so each click
    // below gets whatever the test has put there by then; an empty optional plays an operator who
    // cancels.
    vcl::SetOpenDialogHook([&](const vcl::OpenDialogRequest& r) {
        seen.push_back(r);
        return answer;
    });
    FSetup->Show();
    FSetup->ELaunch->SetText("C:\\OLD.EXE");
    FSetup->BLaunch->Click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Title, "Choose a launcher:");
    // The chooser starts in ProgramDir although the field names a launcher in C:\, so the old text
    // has no say in where it opens.
    EXPECT_EQ(seen[0].InitialDir, "C:\\PROG");
    // Filter numbers count from 1, so this is the first pair, the Exe files.
    EXPECT_EQ(seen[0].FilterIndex, 1);
    EXPECT_EQ(seen[0].Filters, (std::vector<std::pair<std::string, std::string>>{{"Exe files (*.EXE)", "*.EXE"},
                                                                                {"Com files (*.COM)", "*.COM"},
                                                                                {"Bat files (*.BAT)", "*.BAT"},
                                                                                {"Pif files (*.PIF)", "*.PIF"}}));
    EXPECT_TRUE(seen[0].Options & vcl::ofFileMustExist);
    EXPECT_TRUE(seen[0].Options & vcl::ofPathMustExist);
    EXPECT_EQ(FSetup->ELaunch->Text(), "C:\\LPD\\DX_BIN.EXE");
    EXPECT_EQ(QueueTable[1].launch, "");   // only a store takes it into the record

    answer.reset();   // the operator cancels
    FSetup->BLaunch->Click();
    EXPECT_EQ(FSetup->ELaunch->Text(), "C:\\LPD\\DX_BIN.EXE");

    answer = "C:\\LPD\\GONE.EXE";   // a file that does not exist is not taken
    FSetup->BLaunch->Click();
    EXPECT_EQ(FSetup->ELaunch->Text(), "C:\\LPD\\DX_BIN.EXE");
    FSetup->Hide();
}

// ---- The Test button ----

// A launcher C:\PROG\rec.sh that records its words.
class TestButton : public SetupDialog {
protected:
    // The base class is constructed first, so C:\PROG already exists when the script is placed
    // there.
    RecordingProgram launcher{drive.host("PROG/rec.sh"), drive.host("record")};

    TestButton()
    {
        FSetup->Show();
        // Comes after Show(), which would replace the text with the launcher of queue 1, empty in
        // this fixture.
        FSetup->ELaunch->SetText("C:\\PROG\\rec.sh");
    }
    // Runs before the base destructor, which deletes the form, so FSetup is still valid here.
    ~TestButton() override { FSetup->Hide(); }

    // The launcher is a process of its own and may still be starting when the click returns, hence
    // the wait. If it does not start in time, the returned text makes the comparison fail with a
    // readable reason.
    std::string Words()
    {
        vcl::WaitUntil([&] { return launcher.Started(); }, kWait);
        return launcher.Started() ? launcher.Words() : "(not started)";
    }
};

struct TestLine {
    const char* name;
    int printer;
    const char* options;
    const char* line;
};

// The line is launcher, copy, device, port and options, joined by single blanks even where a part
// is empty. With NONE, device and port are empty, so three blanks stand between the copy and "-o".
// Blanks in the device become $ so that it stays one word, while those in the port are kept, as
// "Desk on COM2:" shows.
TEST_F(TestButton, TheCommandLineNamesTheCopyAndThePrinterWords)
{
    const TestLine cases[] = {
        {"NONE leaves three blanks in a row", 0, "-o", "C:\\PROG\\rec.sh C:\\PROG\\test.prx   -o"},
        {"blanks of the device become $", 1, "", "C:\\PROG\\rec.sh C:\\PROG\\test.prx Office$Laser$3 LPT1: "},
        {"device name holding on", 3, "x", "C:\\PROG\\rec.sh C:\\PROG\\test.prx Plotter Desk on COM2: x"},
    };
    for (const TestLine& c : cases) {
        SCOPED_TRACE(c.name);
        FSetup->CBPrinters->SetItemIndex(c.printer);
        FSetup->EOptions->SetText(c.options);
        EXPECT_EQ(FSetup->TestCommandLine("C:\\PROG\\test.prx"), c.line);
    }
}

TEST_F(TestButton, TestCopiesTestPrnToTestPrxAndStartsTheLauncherOnTheCopy)
{
    // The page runs to more than 2000 bytes, so the copy takes many of CopyFile's 200-byte blocks,
    // and the form feed at the end shows that the last, partly filled one arrives too.
    std::string page = "TEST PAGE\r\n";
    for (int i = 0; i < 100; ++i)
        page += "line " + std::to_string(i) + " of the test page\r\n";
    page += "\f";
    WriteFile(drive.host("PROG/test.prn"), page);
    FSetup->CBPrinters->SetItemIndex(1);
    FSetup->EOptions->SetText("-fast");
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    EXPECT_EQ(Words(), "C:\\PROG\\test.prx\nOffice$Laser$3\nLPT1:\n-fast\n");
    EXPECT_EQ(ReadFile(drive.host("PROG/test.prx")), page);
    EXPECT_EQ(ReadFile(drive.host("PROG/test.prn")), page);
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Launched program succesfully!"});
    EXPECT_EQ(boxes->Shown()[0].Icon(), 0u);
}

// ProgramDir is a plain host path here, and the copy's name is still joined to it with a
// backslash. The launcher receives that mixed path as its word, while the file itself lands beside
// test.prn.
TEST_F(TestButton, AProgramDirectoryOutsideTheDrivesGivesTheCopyBesideTestPrn)
{
    // The program's own directory is a host folder, as when the server runs from its build.
    TempDir program;
    ProgramDir = program.path();
    WriteFile(program / "test.prn", "page");
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    EXPECT_EQ(Words(), program.path() + "\\test.prx\n");
    EXPECT_EQ(ReadFile(program / "test.prx"), "page");
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Launched program succesfully!"});
}

// A missing test.prn does not stop the test run. The copy is created empty, which also wipes an
// older test.prx, and the launcher is started on it all the same.
TEST_F(TestButton, WithoutTestPrnTheLauncherGetsAnEmptyCopy)
{
    WriteFile(drive.host("PROG/test.prx"), "an old copy");
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    EXPECT_EQ(Words(), "C:\\PROG\\test.prx\n");
    EXPECT_EQ(ReadFile(drive.host("PROG/test.prx")), "");
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Launched program succesfully!"});
}

TEST_F(TestButton, ALauncherThatCannotStartGivesTheErrorNoticeWithItsCode)
{
    FSetup->ELaunch->SetText("C:\\PROG\\missing.exe");
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    // 2 is the Windows code for a file that was not found.
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Error launching program. Return code = 2"});

    // No launcher chosen: the copy's path comes first, and it is no program.
    FSetup->ELaunch->SetText("");
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    ASSERT_EQ(boxes->Texts().size(), 1u);
    // Only the beginning of the notice is compared, since rfind() from position 0 can match
    // nowhere else. The code that follows is left open.
    EXPECT_EQ(boxes->Texts()[0].rfind("Error launching program. Return code = ", 0), 0u) << boxes->Texts()[0];
}

// TestCommandLine() answers a line that is too long with an empty string. The button then starts
// nothing and reports code 0.
TEST_F(TestButton, ALineLongerThanALauncherLineIsRefusedWithTheErrorNotice)
{
    WriteFile(drive.host("PROG/test.prn"), "page");
    // 255 + 1 + 16 + 1 + 0 + 1 + 0 + 1 + 255 = 530 characters: more than a launcher line holds.
    FSetup->EOptions->SetText(std::string(255, 'o'));
    // The path has 14 characters, and 241 blanks fill it up to 255 without changing which program
    // it names.
    FSetup->ELaunch->SetText("C:\\PROG\\rec.sh" + std::string(241, ' '));
    EXPECT_EQ(FSetup->TestCommandLine("C:\\PROG\\test.prx"), "");
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Error launching program. Return code = 0"});
    // Proves that nothing happens, so the wait always runs its full 300 milliseconds; it is kept
    // short for that reason.
    EXPECT_FALSE(vcl::WaitUntil([&] { return launcher.Started(); }, 300));

    // A line of more than 300 characters that a launcher line holds is started.
    FSetup->ELaunch->SetText("C:\\PROG\\rec.sh");
    FSetup->EOptions->SetText(std::string(255, 'o'));
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    EXPECT_EQ(Words(), "C:\\PROG\\test.prx\n" + std::string(255, 'o') + "\n");
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Launched program succesfully!"});
}

TEST_F(TestButton, ABlockedSetupStillTestsAndChoosesLaunchers)
{
    // Hidden and shown again so that the dialog is opened with BlockedSetup already set. The
    // launcher text has to be entered once more, because the showing reloads the field from the
    // record.
    FSetup->Hide();
    BlockedSetup = true;
    FSetup->Show();
    FSetup->ELaunch->SetText("C:\\PROG\\rec.sh");
    ExpectBoxes();
    FSetup->BTestPrinter->Click();
    EXPECT_EQ(Words(), "C:\\PROG\\test.prx\n");
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Launched program succesfully!"});
    WriteFile(drive.host("X.EXE"), "");
    vcl::SetOpenDialogHook([](const vcl::OpenDialogRequest&) { return std::optional<std::string>("C:\\X.EXE"); });
    FSetup->BLaunch->Click();
    EXPECT_EQ(FSetup->ELaunch->Text(), "C:\\X.EXE");
}

// ---- CopyFile ----

TEST(CopyFile, CopiesEveryByteInBlocksAndReportsWhetherTheLastBlockWasWrittenWhole)
{
    DriveSandbox drive;
    struct Case {
        const char* name;
        std::size_t size;
    };
    for (Case c : {Case{"empty", 0}, Case{"one byte", 1}, Case{"one block", 200}, Case{"a block and one", 201},
                   Case{"many blocks", 5000}}) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        // The pattern runs through all 256 byte values, zero included, so a copy that treated the
        // data as text would be caught. It repeats after 256 bytes, not 200, so neighbouring
        // blocks differ and a doubled or swapped one is noticed.
        for (std::size_t i = 0; i < c.size; ++i)
            bytes += static_cast<char>(i * 7 % 256);
        WriteFile(drive.host("from"), bytes);
        // Longer than the copies of 0 and 1 bytes, so leftovers of the old content would show if
        // the destination were not cut first.
        WriteFile(drive.host("to"), "older and longer content than some of the copies");
        EXPECT_TRUE(CopyFile("C:\\to", "C:\\from"));
        EXPECT_EQ(ReadFile(drive.host("to")), bytes);
    }
}

TEST(CopyFile, AMissingSourceCreatesAnEmptyCopyAndAnUnwritableCopyFails)
{
    DriveSandbox drive;
    // Returns false but still leaves an empty destination behind, which is why the Test button can
    // start a launcher without test.prn.
    EXPECT_FALSE(CopyFile("C:\\to", "C:\\missing"));
    EXPECT_EQ(ReadFile(drive.host("to")), "");

    WriteFile(drive.host("from"), "bytes");
    EXPECT_FALSE(CopyFile("C:\\no such dir\\to", "C:\\from"));
    WriteFile(drive.host("empty"), "");
    // With an empty source there is no block to write, yet the result is still false, because the
    // destination cannot be created.
    EXPECT_FALSE(CopyFile("C:\\no such dir\\to", "C:\\empty"));
}

}  // namespace

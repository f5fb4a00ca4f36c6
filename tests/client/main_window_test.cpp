// The client's main window in process: start-up and its show states, the settings it shows,
// the short host name, the remembered combo lists, the file chooser, Setup, About, Exit with a
// connection open, the operation buttons, and the window's layout with a screenshot.
#include "client/umain.h"

#include "client/usetup.h"
#include "shared/about.h"
#include "tests/client/client_sandbox.h"
#include "tests/client/setup_shown.h"
#include "tests/support/about_box.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace testsupport;

namespace {

constexpr int kWait = 5000;   // milliseconds a step may take

// 'Entries()' - the texts of a combo box's list.
std::vector<std::string> Entries(const vcl::TComboBox* box)
{
    return box->Items().ToVector();
}

// 'Listener' - an LPD server stand-in on loopback that accepts one connection and tells when
// the client has closed it.
class Listener {
public:
    // The socket is already listening when the constructor returns, so a client can connect before
    // Accept() is called: the kernel completes the handshake and keeps the connection in the
    // backlog of one.
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The braces zero the port, and binding to port 0 lets the kernel pick a free one, so the
        // test cannot collide with a port already in use. Loopback keeps the listener off the
        // network.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        // getsockname() writes the bound address back over the one passed to bind(), which is how
        // port() learns the number the kernel chose.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener()
    {
        // peer_ stays -1 until Accept() has taken a connection, so a listener nobody connected to
        // closes just its own socket.
        if (peer_ >= 0)
            ::close(peer_);
        ::close(fd_);
    }
    int port() const { return port_; }
    // Blocks until a connection is there, so call it after the client has begun to connect.
    bool Accept()
    {
        peer_ = ::accept(fd_, nullptr, nullptr);
        return peer_ >= 0;
    }
    // 'PeerClosed()' - whether the client's end is closed (a read gives the end of the stream).
    bool PeerClosed()
    {
        char byte;
        // recv() gives 0 at the end of the stream, -1 while the connection is open with nothing to
        // read, and 1 if the client sent a byte, which is then consumed. MSG_DONTWAIT makes it
        // return at once, so the call can be polled.
        return ::recv(peer_, &byte, 1, MSG_DONTWAIT) == 0;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

// The window on a fresh start, where ebbstone.ini is found in the current directory.
class ClientWindow : public ::testing::Test, public ClientSandbox {
protected:
    // Held by pointer so that the destructor can end it at a chosen point, after both forms are
    // deleted; a box raised while they go down is still recorded instead of waiting for a user.
    std::unique_ptr<vcl::ScopedMessageBoxes> boxes = std::make_unique<vcl::ScopedMessageBoxes>();

    ClientWindow()
    {
        JobNumber = 500;   // left from an earlier run: the start sets it
        // These globals outlive a test. The marker differs from what the start should store, so a
        // start that left either name alone fails the comparison with the socket layer's name.
        LocalHost = ShortHost = "stale";
        SetupCancelled = false;
    }

    ~ClientWindow() override
    {
        // The forms go in the reverse order of their creation, and each global pointer is cleared
        // so that the next test does not meet a deleted form.
        delete FSetup;
        FSetup = nullptr;
        delete FMain;
        FMain = nullptr;
        // The file chooser test installs a lambda that holds references to its local variables, so
        // the hook must not stay in place for a later test.
        vcl::SetOpenDialogHook({});
        boxes.reset();
    }

    // 'Start()' - the main window and the setup dialog, as the main block creates them, on
    // this settings file.
    void Start(const std::string& ini)
    {
        // The file has to be written before the forms are created, because the start reads it. The
        // parameter hides the sandbox's method of the same name, hence the explicit this.
        WriteFile(this->ini(), ini);
        StartWithoutFile();
    }
    void StartWithoutFile()
    {
        // The main window comes first, as in the VCL, where the first form made by CreateForm
        // becomes the application's main form. The pointers passed here are the globals through
        // which the tests reach both forms.
        vcl::Application->CreateForm(FMain);
        vcl::Application->CreateForm(FSetup);
    }

    // 'Connect()' - ClientSocket1 connected to the listener, as an operation leaves it.
    void Connect(Listener& server)
    {
        // Host and port must be set before Open(). The server side is accepted first, then the
        // wait lets the client notice that it is connected; a test may rely on both ends being up
        // afterwards.
        FMain->ClientSocket1->SetHost("127.0.0.1");
        FMain->ClientSocket1->SetPort(server.port());
        FMain->ClientSocket1->Open();
        ASSERT_TRUE(server.Accept());
        ASSERT_TRUE(vcl::WaitUntil([] { return FMain->ClientSocket1->Connected(); }, kWait));
        EXPECT_FALSE(server.PeerClosed());
    }

    // 'ShowSetupAnd()' - the Setup button; once the dialog is shown and loaded, the user's steps,
    // which end it (it is cancelled when they do not).
    void ShowSetupAnd(const std::function<void()>& steps)
    {
        // The result tells whether the dialog came up at all; without this check, expectations
        // placed inside the steps could be skipped unnoticed. The dialog must also be gone again
        // before the test looks at the outcome.
        EXPECT_TRUE(WithSetupShown([] { FMain->BSetup->Click(); }, steps));
        EXPECT_FALSE(FSetup->Visible());
    }
};

// Each value differs from the default checked further down (515, localhost, eco, tquill), so a
// setting that was really read can be told from one that fell back. The lines end in CR LF, as in
// a Windows ini file.
constexpr char kIni[] =
    "[client]\r\nport=5515\r\nserver=printhost.example.com\r\nqueue=lp\r\nuser=guest\r\n";

// ---- Start-up ----

TEST_F(ClientWindow, StartReadsTheSettingsShowsThemAndReadsTheHostName)
{
    Start(kIni);
    EXPECT_TRUE(boxes->Shown().empty());
    EXPECT_EQ(ClientSettingsPath, ini());
    EXPECT_EQ(ClientSettings.port, 5515);
    EXPECT_EQ(JobNumber, -1) << "the first accepted job will be number 0";
    EXPECT_TRUE(FMain->Visible());
    // The position comes from the client size and an integer division. With a client area of 536
    // by 359 on a screen of 1024 by 768, the left edge is (1024 - 536) / 2 = 244 and the top (768
    // - 359) / 2 = 204, the odd pixel being dropped.
    EXPECT_EQ(FMain->Left(), (vcl::Screen->Width() - FMain->ClientWidth()) / 2) << "centred before it was shown";
    EXPECT_EQ(FMain->Top(), (vcl::Screen->Height() - FMain->ClientHeight()) / 2);

    // One entry each in the three lists, and the job id empty.
    EXPECT_EQ(FMain->CBServer->Text(), "printhost.example.com");
    EXPECT_EQ(FMain->CBQueue->Text(), "lp");
    EXPECT_EQ(FMain->CBUser->Text(), "guest");
    EXPECT_EQ(Entries(FMain->CBServer), std::vector<std::string>{"printhost.example.com"});
    EXPECT_EQ(Entries(FMain->CBQueue), std::vector<std::string>{"lp"});
    EXPECT_EQ(Entries(FMain->CBUser), std::vector<std::string>{"guest"});
    EXPECT_EQ(FMain->CBJobID->Text(), "");
    EXPECT_TRUE(Entries(FMain->CBJobID).empty());
    EXPECT_EQ(FMain->EFile->Text(), "");
    EXPECT_TRUE(FMain->memorec->Text().empty());

    // The host name as the socket layer reports it, and its first part.
    std::string host = FMain->ClientSocket1->LocalHostName();
    // Without this check, an empty name from the socket layer would satisfy the two comparisons
    // below.
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(LocalHost, host);
    // For a name without a dot, find() gives npos and substr() then returns the whole name, so the
    // expectation holds on machines with either kind of name.
    EXPECT_EQ(ShortHost, host.substr(0, host.find('.')));
}

TEST_F(ClientWindow, EmptySettingsStillGiveOneEntryEach)
{
    Start("[client]\r\nserver=\r\nqueue=\r\nuser=\r\n");
    EXPECT_EQ(Entries(FMain->CBServer), std::vector<std::string>{""});
    EXPECT_EQ(Entries(FMain->CBQueue), std::vector<std::string>{""});
    EXPECT_EQ(Entries(FMain->CBUser), std::vector<std::string>{""});
    // The job id has no key in the settings file, so nothing is put into its list at the start,
    // unlike the other three.
    EXPECT_TRUE(Entries(FMain->CBJobID).empty());
}

TEST_F(ClientWindow, NoSettingsFileGivesOneNoticeAndEveryDefault)
{
    // The notice comes after the search and before the keys are read and the window is shown.
    ClientSettings.queue = "before";
    // Starts as false, so the test also fails when no box is opened and the hook below never runs.
    bool inOrder = false;
    // The hook runs while the notice is open and so sees the start halfway through: JobNumber has
    // gone from 500 to -1, the queue still holds the marker set above, and the window is not
    // visible yet. Reading the keys before the notice would already have replaced the marker with
    // "eco".
    boxes->WhileOpen = [&](const vcl::MessageBoxRequest&) {
        inOrder = JobNumber == -1 && ClientSettings.queue == "before" && !FMain->Visible();
    };
    StartWithoutFile();
    EXPECT_TRUE(inOrder);
    ASSERT_EQ(boxes->Texts(), std::vector<std::string>{"Warning: Ini file not found."});
    const vcl::MessageBoxRequest& box = boxes->Shown().at(0);
    EXPECT_EQ(box.Buttons(), vcl::MB_OK);
    EXPECT_EQ(box.Icon(), 0u);
    EXPECT_EQ(box.Caption, vcl::Application->Title()) << "the program's file name";
    EXPECT_EQ(ClientSettingsPath, "");
    // The settings object exists although no path was found, and Exit later has something to free.
    EXPECT_NE(ClientSettingsFile, nullptr);
    const TClientSettings& s = ClientSettings;
    EXPECT_EQ(s.port, 515);
    EXPECT_EQ(s.server, "localhost");
    EXPECT_EQ(s.queue, "eco");
    EXPECT_EQ(s.user, "tquill");
    EXPECT_EQ(s.fileformat, 2);
    EXPECT_EQ(s.indent, 80);
    EXPECT_EQ(s.width, 132);
    EXPECT_TRUE(s.printbannerpage && s.mailwhenprinted);
    EXPECT_FALSE(s.deleteafterprinted || s.debug);
    // The seven texts are joined, so one comparison covers them and a failure prints whatever is
    // not empty.
    EXPECT_EQ(s.class_ + s.title + s.jobname + s.troffrfont + s.troffifont + s.troffbfont + s.troffsfont, "");
    EXPECT_EQ(FMain->CBServer->Text(), "localhost");
    EXPECT_TRUE(FMain->Visible()) << "the program runs normally";
}

TEST_F(ClientWindow, StartedMinimizedTheWindowStartsAsAnIcon)
{
    // The variable has to be set before Start(), since the show state is chosen while the main
    // window is created.
    ScopedEnv show("WIN16_SHOW", "2");
    Start(kIni);
    EXPECT_TRUE(FMain->Minimized());
}

TEST_F(ClientWindow, StartedMaximizedTheWindowIsFirstShownWhenTheLoopStarts)
{
    ScopedEnv show("WIN16_SHOW", "3");
    Start(kIni);
    EXPECT_FALSE(FMain->Visible());
    EXPECT_EQ(FMain->CBServer->Text(), "") << "the show event has not come yet";
    bool shownInLoop = false;
    // A timer of 0 milliseconds fires once the event loop runs, that is inside Run() below. By
    // then the window must be shown and its texts loaded. Close() ends the program's loop; without
    // it Run() would not return and the test would hang.
    QTimer::singleShot(0, [&] {
        shownInLoop = FMain->Visible() && FMain->CBServer->Text() == "printhost.example.com";
        FMain->Close();
    });
    vcl::Application->Run();
    EXPECT_TRUE(shownInLoop);
}

TEST(ShortHostName, IsTheHostNameUpToItsFirstDot)
{
    struct Case {
        const char* host;
        const char* shortName;
    };
    // The cut is at the first dot: "a..b" gives "a", and a name that begins with a dot gives an
    // empty short name. A name without a dot is kept whole.
    const Case cases[] = {
        {"pc12.office.example", "pc12"}, {"pc12", "pc12"}, {"", ""}, {".example", ""},
        {"pc12.", "pc12"}, {"a..b", "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortHostName(c.host), c.shortName) << c.host;
}

// ---- The remembered combo lists ----

TEST_F(ClientWindow, RememberComboTextsAddsEachNewTextOnceLetterCaseOfAToZAside)
{
    Start(kIni);
    struct Step {
        const char* server;
        const char* queue;
        const char* user;
        const char* jobId;
        std::vector<std::string> servers, queues, users, jobIds;
    };
    // In the first step the server, queue and user differ from the stored entries just in the case
    // of A to Z, so nothing is added, while the empty job id is new to its list. An empty server
    // in the third step counts as a text of its own. "gÄst" and "gäst" become two entries because
    // Ä is not folded, and a single blank is not the same as an empty job id.
    const Step steps[] = {
        {"PrintHost.EXAMPLE.com", "LP", "Guest", "", {"printhost.example.com"}, {"lp"}, {"guest"}, {""}},
        {"other", "lp", "guest", "", {"printhost.example.com", "other"}, {"lp"}, {"guest"}, {""}},
        {"", "laser", "guest", "12", {"printhost.example.com", "other", ""}, {"lp", "laser"}, {"guest"}, {"", "12"}},
        {"", "LASER", "gÄst", "12", {"printhost.example.com", "other", ""}, {"lp", "laser"}, {"guest", "gÄst"}, {"", "12"}},
        {"OTHER", "laser", "gäst", " ", {"printhost.example.com", "other", ""}, {"lp", "laser"},
         {"guest", "gÄst", "gäst"}, {"", "12", " "}},
    };
    // The lists grow from step to step, so each expected list builds on the steps before it and
    // the order of the table matters.
    for (const Step& s : steps) {
        FMain->CBServer->SetText(s.server);
        FMain->CBQueue->SetText(s.queue);
        FMain->CBUser->SetText(s.user);
        FMain->CBJobID->SetText(s.jobId);
        FMain->RememberComboTexts();
        EXPECT_EQ(Entries(FMain->CBServer), s.servers) << s.server;
        EXPECT_EQ(Entries(FMain->CBQueue), s.queues) << s.queue;
        EXPECT_EQ(Entries(FMain->CBUser), s.users) << s.user << " (letters beyond A to Z keep their case)";
        EXPECT_EQ(Entries(FMain->CBJobID), s.jobIds) << s.jobId;
        EXPECT_EQ(FMain->CBServer->Text(), s.server) << "the texts stay as typed";
    }
}

// ---- Buttons ----

TEST_F(ClientWindow, FileButtonOffersTheFourFiltersAndPutsTheChosenPathIntoTheFileField)
{
    Start(kIni);
    // The file must really exist on the sandbox's drive: the dialog is set to accept existing
    // files, and the path the hook returns is still checked.
    WriteFile(drive.host("REPORT.TXT"), "text");
    std::vector<vcl::OpenDialogRequest> seen;
    // The hook reads this variable by reference, so changing it between clicks changes what the
    // user answers: a path first, then no value for Cancel, then a path that does not exist.
    std::optional<std::string> answer = "C:\\REPORT.TXT";
    vcl::SetOpenDialogHook([&](const vcl::OpenDialogRequest& r) {
        seen.push_back(r);
        return answer;
    });
    FMain->BFile->Click();
    ASSERT_EQ(seen.size(), 1u);
    using Filter = std::pair<std::string, std::string>;
    EXPECT_EQ(seen[0].Filters, (std::vector<Filter>{{"Text files (*.txt)", "*.TXT"},
                                                    {"Postscript files (*.ps)", "*.PS"},
                                                    {"Doc files (*.doc)", "*.DOC"},
                                                    {"All files (*.*)", "*.*"}}));
    EXPECT_EQ(seen[0].FilterIndex, 1);
    EXPECT_EQ(seen[0].Options, unsigned(vcl::ofReadOnly | vcl::ofPathMustExist | vcl::ofFileMustExist));
    EXPECT_EQ(FMain->OpenDialog1->DefaultExt, "*");
    EXPECT_EQ(FMain->EFile->Text(), "C:\\REPORT.TXT");

    // The dialog keeps the file last chosen; the typed text is not given to it; Cancel keeps
    // the field, and so does a file that does not exist.
    FMain->EFile->SetText("typed.txt");
    // Stands for a user who left the dialog on "All files"; the next click has to put the index
    // back to 1.
    FMain->OpenDialog1->FilterIndex = 4;
    answer = std::nullopt;
    FMain->BFile->Click();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].FileName, "C:\\REPORT.TXT");
    EXPECT_EQ(seen[1].FilterIndex, 1) << "text files first at every click";
    EXPECT_EQ(FMain->EFile->Text(), "typed.txt");
    // This file was never written to the drive, so the answer is refused although the hook
    // returned a path, and the field keeps "typed.txt".
    answer = "C:\\MISSING.TXT";
    FMain->BFile->Click();
    EXPECT_EQ(FMain->EFile->Text(), "typed.txt");
}

TEST_F(ClientWindow, SetupWithOkOrTheSystemMenuShowsItsValuesAndCancelKeepsTheTexts)
{
    Start(kIni);
    struct Case {
        const char* what;
        std::function<void()> end;   // how the dialog ends after the server is changed
        const char* setting;         // the server setting afterwards
        const char* shown;           // the server text of the main window afterwards
    };
    // The three ends differ in two ways. OK stores the new server and the window shows it. Cancel
    // stores nothing, sets SetupCancelled and leaves the typed texts alone. The system menu stores
    // nothing either but does not count as a cancel, so the window reloads its texts from the
    // unchanged settings and "typed" is lost.
    const Case cases[] = {
        {"OK", [] { FSetup->BOk->Click(); }, "chosen", "chosen"},
        {"Cancel", [] { FSetup->BCancel->Click(); }, "printhost.example.com", "typed"},
        {"system menu", [] { FSetup->Close(); }, "printhost.example.com", "printhost.example.com"},
    };
    for (const Case& c : cases) {
        // The OK case leaves "chosen" in the settings, so each round starts by putting the file's
        // server back. Queue and user need no reset because no case changes them.
        ClientSettings.server = "printhost.example.com";
        for (vcl::TComboBox* box : {FMain->CBServer, FMain->CBQueue, FMain->CBUser})
            box->SetText("typed");
        ShowSetupAnd([&] {
            EXPECT_EQ(FSetup->EServer->Text(), "printhost.example.com") << c.what << ": loaded at each showing";
            FSetup->EServer->SetText("chosen");
            c.end();
        });
        EXPECT_EQ(SetupCancelled, std::string(c.what) == "Cancel") << c.what;
        EXPECT_EQ(ClientSettings.server, c.setting) << c.what;
        EXPECT_EQ(FMain->CBServer->Text(), c.shown) << c.what;
        // A shown text other than "typed" means that the window took its texts from the settings,
        // so queue and user must have been refreshed along with the server.
        bool refreshed = std::string(c.shown) != "typed";
        EXPECT_EQ(FMain->CBQueue->Text(), refreshed ? "lp" : "typed") << c.what;
        EXPECT_EQ(FMain->CBUser->Text(), refreshed ? "guest" : "typed") << c.what;
        EXPECT_EQ(Entries(FMain->CBServer), std::vector<std::string>{"printhost.example.com"})
            << c.what << ": the lists are not changed";
    }
}

TEST_F(ClientWindow, SetupCentresTheDialog)
{
    Start(kIni);
    // The dialog is first moved to the corner, so it can be found in the middle only if the Setup
    // button put it there. Its size is read before the click because the position is worked out
    // from that size.
    FSetup->SetLeft(0);
    FSetup->SetTop(0);
    int width = FSetup->Width();   // the size CenterForm sees
    int height = FSetup->Height();
    ShowSetupAnd([&] {
        EXPECT_EQ(FSetup->Left(), (vcl::Screen->Width() - width) / 2);
        EXPECT_EQ(FSetup->Top(), (vcl::Screen->Height() - height) / 2);
    });
}

TEST_F(ClientWindow, AboutShowsTheClientsAboutBox)
{
    Start(kIni);
    // The expectations in the second lambda run while the box is up; the returned flag catches the
    // case where it never appears and none of them would run.
    bool seen = CheckShownAboutBox([&] { FMain->BAbout->Click(); }, [&](TAboutBox* box) {
        EXPECT_TRUE(box->Modal());
        // The blank at the end is part of the product name, which the layout test also expects as
        // "Ebbstone ".
        EXPECT_EQ(box->Caption(), "About Ebbstone ");
        EXPECT_EQ(box->ProductName->Caption(), "Ebbstone ");
        EXPECT_EQ(box->Version->Caption(), "1.0");
        EXPECT_FALSE(box->Copyright->Caption().empty());
        EXPECT_FALSE(box->Comments->Caption().empty());
        EXPECT_EQ(box->IFoto, nullptr) << "the client's box has no photo";
    });
    EXPECT_TRUE(seen) << "the about box came up";
}

TEST_F(ClientWindow, ExitClosesAnOpenConnectionFreesTheSettingsFileAndEndsTheProgram)
{
    Start(kIni);
    Listener server;
    Connect(server);

    FMain->BExit->Click();
    EXPECT_FALSE(FMain->ClientSocket1->Connected());
    // The client's own state has changed by now, but the close still has to reach the other end of
    // the connection, so the server side is polled instead of read once.
    EXPECT_TRUE(WaitUntil([&] { return server.PeerClosed(); }, std::chrono::milliseconds(kWait)));
    EXPECT_EQ(ClientSettingsFile, nullptr);
    EXPECT_FALSE(FMain->Visible());
    EXPECT_TRUE(vcl::Application->Terminated());
}

TEST_F(ClientWindow, ExitWithoutAConnectionAndClosingFromTheSystemMenuEndTheProgram)
{
    Start(kIni);
    // ClientSocket1 was never opened here: Exit must get past the missing connection and still
    // free the settings file and end the program.
    FMain->BExit->Click();
    EXPECT_EQ(ClientSettingsFile, nullptr);
    EXPECT_TRUE(vcl::Application->Terminated());
}

TEST_F(ClientWindow, ClosingFromTheSystemMenuSkipsExitsSteps)
{
    Start(kIni);
    Listener server;
    Connect(server);
    FMain->Close();
    EXPECT_TRUE(boxes->Shown().empty()) << "no close confirmation";
    EXPECT_FALSE(FMain->Visible());
    EXPECT_TRUE(vcl::Application->Terminated());
    // These are the steps that belong to the Exit button and not to closing the window: the
    // settings file is still held and the connection is still open on both ends, although the
    // program is ending.
    EXPECT_NE(ClientSettingsFile, nullptr);
    EXPECT_TRUE(FMain->ClientSocket1->Connected());
    EXPECT_FALSE(server.PeerClosed());
}

TEST_F(ClientWindow, OperationButtonsAreEnabledAndDisabledTogetherAndTheOthersNever)
{
    Start(kIni);
    vcl::TButton* operations[] = {FMain->BRemove, FMain->BStartQueue, FMain->Bshortlpq, FMain->Blonglpq, FMain->BLpr};
    // Exit has to stay usable while an operation runs, since it is the way out when a server never
    // answers.
    vcl::TButton* others[] = {FMain->BFile, FMain->BSetup, FMain->BAbout, FMain->BExit};
    for (vcl::TButton* b : operations)
        EXPECT_TRUE(b->Enabled()) << b->Caption() << " at start";
    // The state is checked before, between and after the two calls, so a method that does nothing
    // cannot pass.
    FMain->DisableOperationButtons();
    for (vcl::TButton* b : operations)
        EXPECT_FALSE(b->Enabled()) << b->Caption();
    for (vcl::TButton* b : others)
        EXPECT_TRUE(b->Enabled()) << b->Caption();
    FMain->EnableOperationButtons();
    for (vcl::TButton* b : operations)
        EXPECT_TRUE(b->Enabled()) << b->Caption();
}

// ---- Layout ----

TEST_F(ClientWindow, TheWindowMatchesItsLayout)
{
    Start(kIni);
    TFMain* f = FMain;
    EXPECT_EQ(f->Caption(), "Ebbstone 1.0");
    // The frame takes 8 pixels of the width, which leaves a client area of 536; the height is 386
    // - 19 - 8 = 359.
    EXPECT_EQ(f->ClientWidth() + 2 * 4, 544) << "with the frame of a Windows window: 4 pixels a side";
    EXPECT_EQ(f->ClientHeight() + 19 + 2 * 4, 386) << "and a caption of 19 pixels";
    EXPECT_EQ(f->BorderStyle(), vcl::bsSingle);
    EXPECT_EQ(f->BorderIcons(), unsigned(vcl::biSystemMenu | vcl::biMinimize)) << "no maximize button";
    EXPECT_EQ(f->Menu(), nullptr);

    // Every control at its place; the rows from top to bottom as the window shows them.
    struct Place {
        const char* name;
        vcl::TControl* control;
        int left, top, width, height;
        // Null for a control whose caption is not compared, such as the edit fields and the memo.
        const char* caption;
    };
    // The places are relative to the client area. The right-hand edges line up at 528, for example
    // 368 + 160 for the gauge, 56 + 472 for the file field and 428 + 100 for the last button,
    // which leaves a margin of 8. The buttons are 100 wide with gaps of 5, so they start at 8,
    // 113, 218, 323 and 428. The lowest row ends at 324 + 25 = 349 of 359.
    const Place places[] = {
        {"status", f->status, 8, 8, 352, 25, nullptr},
        {"Gauge1", f->Gauge1, 368, 8, 160, 25, nullptr},
        {"CBServer", f->CBServer, 56, 41, 200, 24, nullptr},
        {"CBQueue", f->CBQueue, 320, 41, 208, 24, nullptr},
        {"CBUser", f->CBUser, 56, 71, 200, 24, nullptr},
        {"CBJobID", f->CBJobID, 320, 71, 208, 24, nullptr},
        {"BFile", f->BFile, 8, 101, 41, 25, "&File"},
        {"EFile", f->EFile, 56, 101, 472, 25, nullptr},
        {"memorec", f->memorec, 8, 133, 520, 150, nullptr},
        {"BRemove", f->BRemove, 8, 291, 100, 25, "Delete &Job"},
        {"BStartQueue", f->BStartQueue, 113, 291, 100, 25, "Start &Queue"},
        {"Bshortlpq", f->Bshortlpq, 218, 291, 100, 25, "&Short LPQ"},
        {"Blonglpq", f->Blonglpq, 323, 291, 100, 25, "&Long LPQ"},
        {"BLpr", f->BLpr, 428, 291, 100, 25, "LP&R"},
        {"BExit", f->BExit, 113, 324, 100, 25, "E&xit"},
        {"BAbout", f->BAbout, 218, 324, 100, 25, "&About"},
        {"BSetup", f->BSetup, 323, 324, 100, 25, "S&etup"},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.control->Left(), p.left) << p.name;
        EXPECT_EQ(p.control->Top(), p.top) << p.name;
        EXPECT_EQ(p.control->Width(), p.width) << p.name;
        EXPECT_EQ(p.control->Height(), p.height) << p.name;
        if (p.caption) {
            EXPECT_EQ(p.control->Caption(), p.caption) << p.name;
        }
        EXPECT_TRUE(p.control->Visible()) << p.name;
        EXPECT_LE(p.control->Left() + p.control->Width(), f->ClientWidth()) << p.name;
        EXPECT_LE(p.control->Top() + p.control->Height(), f->ClientHeight()) << p.name;
    }

    // Each label at the left of its box, on the box's row, and clear of it.
    const std::pair<vcl::TLabel*, vcl::TComboBox*> labels[] = {
        {f->LServer, f->CBServer}, {f->LQueue, f->CBQueue}, {f->LUser, f->CBUser}, {f->LJobID, f->CBJobID}};
    // Matched to the labels above by index, so the two arrays must keep the same order.
    const char* captions[] = {"Server:", "Queue:", "User:", "Job ID:"};
    for (int i = 0; i < 4; ++i) {
        auto [label, box] = labels[i];
        EXPECT_EQ(label->Caption(), captions[i]);
        // Labels are held to limits and not to exact places, because their size depends on the
        // font. The server's label, for instance, has to end at 56 or before and lie between 41
        // and 65 from the top.
        EXPECT_LE(label->Left() + label->Width(), box->Left()) << captions[i];
        EXPECT_GE(label->Top(), box->Top()) << captions[i];
        EXPECT_LE(label->Top() + label->Height(), box->Top() + box->Height()) << captions[i];
    }

    // The status line of one empty section; the gauge green on gray at 0 without its text.
    EXPECT_EQ(f->status->SectionCount(), 1);
    EXPECT_EQ(f->status->Sections(0)->Text(), "");
    // The single section is as wide as the status line itself.
    EXPECT_EQ(f->status->Sections(0)->Width(), 352);
    EXPECT_EQ(f->Gauge1->ForeColor(), vcl::clGreen);
    EXPECT_EQ(f->Gauge1->BackColor(), vcl::clGray);
    EXPECT_EQ(f->Gauge1->Progress(), 0);
    EXPECT_FALSE(f->Gauge1->ShowText());

    // Editable combo boxes; the memo read-only in Courier with both scroll bars.
    for (vcl::TComboBox* box : {f->CBServer, f->CBQueue, f->CBUser, f->CBJobID})
        EXPECT_EQ(box->Style(), vcl::csDropDown);
    EXPECT_TRUE(f->memorec->ReadOnly());
    EXPECT_EQ(f->memorec->Font().Name, "Courier");
    // The scroll bar policy can be read just from the Qt widget behind the memo. The cast gives
    // null for another kind of widget, so the check must come before the pointer is used.
    auto* memo = qobject_cast<QPlainTextEdit*>(f->memorec->Handle());
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(f->EFile->ReadOnly());

    // The about box's texts.
    EXPECT_EQ(f->AboutBoxDlg1->ProductName, "Ebbstone ");
    EXPECT_EQ(f->AboutBoxDlg1->Version, "1.0");
    EXPECT_FALSE(f->AboutBoxDlg1->ShowPhoto);

    // A screenshot with the memo holding a few lines, as after a queue listing.
    f->memorec->Lines().Add("lp is ready and printing");
    f->memorec->Lines().Add("Rank   Owner      Job  Files                 Total Size");
    f->memorec->Lines().Add("active guest      7    report.txt            1204 bytes");
    f->Gauge1->SetShowText(true);
    f->Gauge1->SetProgress(42);
    f->status->Sections(0)->SetText("Server closed connection!");
    EXPECT_TRUE(f->SaveScreenshot(ScreenshotPath("ebbstone_main_window.png")));
}

}  // namespace

// The application object: the error box for exceptions no handler caught, nested loops that
// keep timers and socket notifications going, the unattended notice mode, Run and Terminate.
#include "platform/vcl/vcl.h"
#include "platform/win/exec.h"
#include "platform/win/paths.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace vcl;

namespace {

// 'SocketPair' - two connected local sockets, closed at the end.
struct SocketPair {
    // EXPECT is used because a constructor cannot hold ASSERT, which returns from the function it
    // stands in.
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~SocketPair()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void Send(char byte) { EXPECT_EQ(write(fds[1], &byte, 1), 1); }
    // The byte sent into fds[1] comes out here. The read blocks when nothing was sent, so it is
    // called only from a notifier that reported data. Taking the byte also keeps that notifier
    // from firing again for it.
    char Receive()
    {
        char byte = 0;
        EXPECT_EQ(read(fds[0], &byte, 1), 1);
        return byte;
    }
    int fds[2];
};

}  // namespace

TEST(ErrorBox, AnExceptionLeavingAHandlerShowsItsMessageWithAStopAndTheNextEventRuns)
{
    ScopedMessageBoxes boxes;
    TForm form(Application);
    auto* button = new TButton(&form);
    int later = 0;
    // The message has no full stop, while the box text checked below ends in one: the error box
    // adds it.
    button->OnClick = [&](TObject*) { throw Exception("Error 10061 (Connection refused) connecting"); };
    auto* timer = new TTimer(&form);
    timer->SetInterval(1);
    timer->OnTimer = [&](TObject*) {
        // The timer is switched off before the throw. The other way round it would fire again
        // after 1 ms and the count of boxes would run past 2.
        timer->SetEnabled(false);
        throw std::runtime_error("I/O error 3");
    };
    // The click comes from the event loop, so the exception leaves the handler inside the loop, as
    // it does for a real user.
    QTimer::singleShot(0, [&] { static_cast<QAbstractButton*>(button->Handle())->click(); });
    QTimer::singleShot(20, [&] { ++later; });
    // 'later' reaches 1 only if the loop still runs its timers after the exceptions.
    ASSERT_TRUE(WaitUntil([&] { return later == 1 && boxes.Shown().size() == 2; }, 5000));

    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Error 10061 (Connection refused) connecting.", "I/O error 3."}));
    for (const MessageBoxRequest& box : boxes.Shown()) {
        EXPECT_EQ(box.Icon(), MB_ICONSTOP);
        EXPECT_EQ(box.Buttons(), MB_OK);
        EXPECT_EQ(box.Caption, Application->Title());
    }
}

TEST(ErrorBox, AnExceptionFromASocketNotificationReachesTheErrorBox)
{
    ScopedMessageBoxes boxes;
    SocketPair pair;
    QSocketNotifier notifier(pair.fds[0], QSocketNotifier::Read);
    int reads = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        // The byte is read before the throw, or the notifier would fire for it again and the
        // second read would prove nothing.
        pair.Receive();
        if (++reads == 1)
            throw Exception("Error 10054 (Connection reset by peer) reading");
    });
    pair.Send('a');
    ASSERT_TRUE(WaitUntil([&] { return reads == 1; }, 3000));
    pair.Send('b');
    ASSERT_TRUE(WaitUntil([&] { return reads == 2; }, 3000)) << "the loop goes on after the box";
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Error 10054 (Connection reset by peer) reading."}));
}

TEST(ErrorBox, AnErrorInOnCreateEndsTheHandlerAndTheFormIsStillCreated)
{
    // The handler is set in the constructor, so it is in place when CreateForm runs OnCreate.
    // 'steps' shows that the handler ran once, up to the throw.
    struct TBrokenForm : TForm {
        explicit TBrokenForm(TComponent* owner) : TForm(owner)
        {
            OnCreate = [this](TObject*) {
                steps.push_back(1);
                throw Exception("Path not found");
            };
        }
        std::vector<int> steps;
    };
    ScopedMessageBoxes boxes;
    TBrokenForm* form = nullptr;
    // A main form may exist already, so the check below that this form became the main one applies
    // only when there was none.
    TForm* mainBefore = Application->MainForm();
    Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->steps, std::vector<int>{1});
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Path not found."});
    if (!mainBefore) {
        EXPECT_EQ(Application->MainForm(), form);
    }
    // The form is deleted by hand because the Run test expects its own form as MainForm().
    delete form;
}

TEST(NestedLoop, ABoxOpenedInATimerHandlerLetsTicksAndSocketEventsIn)
{
    TForm form(Application);
    auto* timer = new TTimer(&form);
    timer->SetInterval(10);
    int ticks = 0;
    int ticksWhenOpened = -1;
    int socketEvents = 0;
    int answer = 0;
    SocketPair pair;
    QSocketNotifier notifier(pair.fds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        pair.Receive();
        ++socketEvents;
    });

    ScopedMessageBoxes boxes({IDCANCEL});
    // This runs while the box is open. It sends the byte and then waits for events, which can
    // arrive only if the loop keeps serving timers and sockets under the box.
    boxes.WhileOpen = [&](const MessageBoxRequest&) {
        pair.Send('x');
        WaitUntil([&] { return ticks >= ticksWhenOpened + 3 && socketEvents == 1; }, 5000);
    };
    timer->OnTimer = [&](TObject*) {
        ++ticks;
        // The handler is entered again while its own box is open, and this test lets only the
        // first tick open one. With the box opened at tick 1, WhileOpen waits for tick 4.
        if (ticksWhenOpened < 0) {
            // The tick is noted before MessageBox is called, because WhileOpen reads it during
            // that call.
            ticksWhenOpened = ticks;
            answer = MessageBox("There are 2 active connections. Are you sure?", "Warning", MB_OKCANCEL);
            timer->SetEnabled(false);
        }
    };
    ASSERT_TRUE(WaitUntil([&] { return answer != 0; }, 8000));

    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_GE(ticks, ticksWhenOpened + 3) << "the timer ticked while the box was open";
    EXPECT_EQ(socketEvents, 1) << "the socket notification came in while the box was open";
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].Caption, "Warning");
    EXPECT_EQ(boxes.Shown()[0].Buttons(), MB_OKCANCEL);
}

TEST(NestedLoop, ShowModalKeepsTimersGoingUntilTheFormHasAResult)
{
    TForm dialog(Application);
    auto* timer = new TTimer(&dialog);
    timer->SetInterval(5);
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        // The fifth tick sets a result, and that ends the modal loop. The count of exactly 5
        // afterwards shows that no tick slipped in before ShowModal returned.
        if (++ticks == 5)
            dialog.SetModalResult(mrOk);
    };
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(dialog.Visible());
}

TEST(MessageBoxes, CaptionIsTheProgramFileNameUnlessGiven)
{
    ScopedMessageBoxes boxes;
    ShowMessage("Warning: Ini file not found.");
    // MB_DEFBUTTON2 makes the second button the default, which is Cancel in an OK and Cancel box.
    MessageBox("question", "Warning", MB_OKCANCEL | MB_DEFBUTTON2);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].Caption, win::ProgramFileName());
    EXPECT_EQ(boxes.Shown()[0].Icon(), 0u);
    EXPECT_EQ(boxes.Shown()[0].Buttons(), MB_OK);
    EXPECT_EQ(boxes.Shown()[1].Caption, "Warning");
    EXPECT_EQ(boxes.Shown()[1].DefaultAnswer(), IDCANCEL);
}

TEST(MessageBoxes, UnattendedModePrintsCaptionAndTextAndTakesTheDefaultButton)
{
    struct Case {
        UINT flags;
        int answer;
    };
    testsupport::ScopedEnv notices("WIN16_NOTICES", "stderr");
    // The installed hook is taken out so that the call reaches the unattended path, and it is put
    // back after the loop for the tests that follow.
    MessageBoxHook testHook = SetMessageBoxHook(nullptr);
    // Without a default flag the first button answers, so both boxes with OK give IDOK. In the yes
    // and no box the second button is the default and gives IDNO.
    for (const Case& c : {Case{MB_OK, IDOK}, Case{MB_OKCANCEL, IDOK}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO}}) {
        testing::internal::CaptureStderr();
        int answer = MessageBox("Bind failed. Server is down.", "tarnwick", c.flags);
        std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(printed, "tarnwick: Bind failed. Server is down.\n");
    }
    SetMessageBoxHook(testHook);
}

TEST(Application, TitleDefaultsToTheProgramFileName)
{
    EXPECT_EQ(Application->Title(), win::ProgramFileName());
    EXPECT_EQ(Application->CmdShow(), win::StartShowState());
}

namespace {
struct TMainWindow;
TMainWindow* FMain = nullptr;

// A main window whose creation handler uses the global reference, as the programs' do.
struct TMainWindow : TForm {
    explicit TMainWindow(TComponent* owner) : TForm(owner)
    {
        // The comparison is true only if CreateForm stores the new form in the caller's variable
        // before it runs OnCreate.
        OnCreate = [this](TObject*) { referenceSetAtCreate = FMain == this; };
        // The first query makes 1 > 1, false, and refuses. The second makes 2 > 1 and lets the
        // window close.
        OnCloseQuery = [this](TObject*, bool& canClose) { canClose = ++queries > 1; };
    }
    bool referenceSetAtCreate = false;
    int queries = 0;
};
}  // namespace

TEST(Application, RunShowsTheMainFormAndEndsWhenItCloses)
{
    Application->CreateForm(FMain);
    ASSERT_EQ(Application->MainForm(), FMain);
    EXPECT_TRUE(FMain->referenceSetAtCreate) << "the reference is set before OnCreate runs";
    bool shownInLoop = false;
    // Run returns only when the program ends, so the closing steps have to be queued before it is
    // called.
    QTimer::singleShot(0, [&] {
        shownInLoop = FMain->Visible();
        FMain->Close();   // refused by the close query: the program goes on
        QTimer::singleShot(0, [&] { FMain->Close(); });
    });
    Application->Run();
    EXPECT_TRUE(shownInLoop);
    // Two queries show that the refused Close did not end the loop and that the second one went
    // through the query as well.
    EXPECT_EQ(FMain->queries, 2);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(FMain->Visible());
}

// Forms: fixed client area with the menu bar above it, show/activate/close events, modal
// results, default and cancel buttons, Windows notifications and screenshots.
#include "platform/vcl/vcl.h"
#include "platform/win/profile.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vcl;

namespace {

// A form that records what reached it.
class TRecordingForm : public TForm {
public:
    // Each handler captures this and appends one word to 'events', so a test can compare the order
    // in which the form fired them as one list. OnCloseQuery also hands 'allowClose' back through
    // its reference, which lets a test refuse a close.
    explicit TRecordingForm(TComponent* owner) : TForm(owner)
    {
        SetClientSize(374, 238);
        OnShow = [this](TObject*) { events.push_back("show"); };
        OnActivate = [this](TObject*) { events.push_back("activate"); };
        OnCloseQuery = [this](TObject*, bool& canClose) {
            events.push_back("closequery");
            canClose = allowClose;
        };
        OnClose = [this](TObject*, TCloseAction&) { events.push_back("close"); };
    }
    // LParam carries a pointer to the section name, or null when no section is named. Null is
    // stored as "<null>", since a std::string must not be built from a null pointer and an unnamed
    // change has to stay distinguishable in the list.
    void WMWinIniChange(TMessage& msg) override
    {
        const char* section = reinterpret_cast<const char*>(msg.LParam);
        sections.push_back(section ? section : "<null>");
    }
    // Both halves go through short so that negative values survive: a status arriving as 0xFFFC is
    // recorded as -4, not 65532. The job count is taken from the low 16 bits of LParam.
    void WMSpoolerStatus(TMessage& msg) override { spooler.emplace_back(static_cast<short>(msg.WParam), static_cast<short>(msg.LParam & 0xFFFF)); }

    std::vector<std::string> events;
    std::vector<std::string> sections;
    std::vector<std::pair<int, int>> spooler;
    // Read anew at each close query, so a test may flip it while the form is up.
    bool allowClose = true;
};

}  // namespace

TEST(Form, ClientAreaKeepsItsSizeAndTheMenuBarStandsAboveIt)
{
    TRecordingForm form(Application);
    auto* menu = new TMainMenu(&form);
    auto* server = new TMenuItem(&form);
    server->SetCaption("Server");
    auto* restart = new TMenuItem(&form);
    restart->SetCaption("Restart");
    server->Add(restart);
    menu->Add(server);
    form.SetMenu(menu);
    auto* edit = new TEdit(&form);
    edit->SetBounds(104, 48, 65, 25);
    form.Show();

    EXPECT_EQ(form.ClientWidth(), 374);
    EXPECT_EQ(form.ClientHandle()->width(), 374);
    EXPECT_EQ(form.ClientHandle()->height(), 238);
    EXPECT_GT(form.ClientHandle()->y(), 0) << "the menu bar takes the top of the window";
    // The window must hold the client area and whatever lies above it: with a menu bar of 22
    // pixels the client starts at y 22 and the window is at least 260 high.
    EXPECT_GE(form.Height(), 238 + form.ClientHandle()->y());
    EXPECT_EQ(edit->Left(), 104);
    EXPECT_EQ(edit->Top(), 48);
    // Measured on the real widgets relative to the client area, so the menu bar's height must not
    // enter into the control's position.
    EXPECT_EQ(edit->Handle()->mapTo(form.ClientHandle(), QPoint(0, 0)), QPoint(104, 48));
}

TEST(Form, ShowRunsOnShowAndOnActivateOncePerShowing)
{
    TRecordingForm form(Application);
    form.Show();
    // Waits for at least two events, not exactly two; a surplus one is caught by the comparison of
    // the whole list below.
    ASSERT_TRUE(WaitUntil([&] { return form.events.size() >= 2; }, 3000));
    {
        ScopedMessageBoxes boxes;
        MessageBox("over the form", "", MB_OK);
    }
    // Handles what is still queued after the box, so that a second "activate" would be in the list
    // before it is compared.
    Application->ProcessMessages();
    EXPECT_EQ(form.events, (std::vector<std::string>{"show", "activate"}));
}

TEST(Form, EveryModalShowingActivatesTheFormAgain)
{
    TRecordingForm form(Application);
    for (int showing = 0; showing < 2; ++showing) {
        // Queued before ShowModal, because that call does not return until a modal result is set;
        // the timer fires inside its loop.
        QTimer::singleShot(0, [&] {
            // The result is set only once the form is active. Ending the showing earlier could
            // leave "activate" out of the list.
            EXPECT_TRUE(WaitUntil([&] { return form.Active(); }, 3000));
            form.SetModalResult(mrOk);
        });
        form.ShowModal();
        EXPECT_FALSE(form.Active()) << "a hidden form is not the active one";
    }
    EXPECT_EQ(form.events, (std::vector<std::string>{"show", "activate", "show", "activate"}));
}

TEST(Form, CloseQueryDecidesAndAModalFormEndsWithCancel)
{
    TRecordingForm form(Application);
    form.allowClose = false;
    TModalResult result = -1;
    // The first Close meets allowClose false and adds only "closequery". The flag is then turned,
    // and the second Close adds "closequery" and "close" and ends ShowModal with mrCancel.
    QTimer::singleShot(0, [&] {
        form.Close();                 // refused: the form stays
        form.allowClose = true;
        // Queued rather than called directly, so it runs only after control is back in the event
        // loop, with the refused form still showing.
        QTimer::singleShot(0, [&] { form.Close(); });
    });
    result = form.ShowModal();
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(form.Visible());
    std::erase(form.events, "activate");   // the window system activates the form when it gets to it
    EXPECT_EQ(form.events, (std::vector<std::string>{"show", "closequery", "closequery", "close"}));
}

TEST(Form, AButtonWithAModalResultEndsShowModal)
{
    TRecordingForm form(Application);
    auto* ok = new TButton(&form);
    ok->SetModalResult(mrOk);
    int clicks = 0;
    // Counts the clicks to show that a button with a modal result still runs its own handler, and
    // just once.
    ok->OnClick = [&](TObject*) { ++clicks; };
    QTimer::singleShot(0, [&] { ok->Click(); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(clicks, 1);
}

TEST(Form, EnterClicksTheDefaultButtonAndEscapeTheCancelButton)
{
    struct Case {
        int key;
        const char* expected;
    };
    // Each key gets a fresh form, and the focus lies in the edit, so the key has to find its
    // button from another control.
    for (const Case& c : {Case{Qt::Key_Return, "ok"}, Case{Qt::Key_Escape, "cancel"}}) {
        TRecordingForm form(Application);
        auto* edit = new TEdit(&form);
        auto* ok = new TButton(&form);
        ok->SetDefault(true);
        auto* cancel = new TButton(&form);
        cancel->SetCancel(true);
        std::string clicked;
        ok->OnClick = [&](TObject*) { clicked = "ok"; };
        cancel->OnClick = [&](TObject*) { clicked = "cancel"; };
        form.Show();
        edit->SetFocus();
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        // sendEvent delivers before it returns, so 'clicked' can be checked at once. Where no
        // widget has the focus, the key goes straight to the edit's widget.
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : edit->Handle(), &press);
        EXPECT_EQ(clicked, c.expected);
    }
}

TEST(Form, WindowsNotificationsReachEveryFormThroughTheLoop)
{
    TRecordingForm first(Application);
    TRecordingForm second(Application);
    PostWinIniChange("devices");
    // An empty name is expected to arrive as a null pointer, hence the "<null>" in the lists
    // below.
    PostWinIniChange("");
    PostSpoolerStatus(0, 3);
    PostSpoolerStatus(-4, 0);
    // Must stand before the first wait: nothing has run the message loop yet, so no form may have
    // recorded anything.
    EXPECT_TRUE(first.sections.empty()) << "posted, not sent";
    // The spooler messages are posted last and the wait is for both of them on the second form;
    // after that both forms are compared in full.
    ASSERT_TRUE(WaitUntil([&] { return second.spooler.size() == 2; }, 3000));
    for (TRecordingForm* form : {&first, &second}) {
        EXPECT_EQ(form->sections, (std::vector<std::string>{"devices", "<null>"}));
        EXPECT_EQ(form->spooler, (std::vector<std::pair<int, int>>{{0, 3}, {-4, 0}}));
    }
}

TEST(Form, AChangeOfWinIniOnDiskSendsAnUnnamedWinIniChange)
{
    TRecordingForm form(Application);
    Application->ProcessMessages();
    std::string winIni = win::WinIniPath();
    // A missing file counts as empty. Existing content is kept and the section appended, so the
    // write changes the file in either case.
    std::string before = testsupport::FileExists(winIni) ? testsupport::ReadFile(winIni) : "";
    testsupport::WriteFile(winIni, before + "[devices]\r\nOffice=CUPS,CUPS:office\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !form.sections.empty(); }, 5000));
    // EXPECT_TRUE does not stop the test on a timeout, and back() on an empty vector is undefined.
    if (!form.sections.empty()) {
        EXPECT_EQ(form.sections.back(), "<null>");
    }
}

TEST(Form, ScreenshotIsAPngOfTheWholeWindow)
{
    testsupport::TempDir dir;
    TRecordingForm form(Application);
    auto* label = new TLabel(&form);
    label->SetBounds(8, 8, 100, 13);
    label->SetCaption("Status:");
    // The form is never shown here, so the picture must come out without a call of Show.
    ASSERT_TRUE(form.SaveScreenshot(dir / "form.png"));
    std::string png = testsupport::ReadFile(dir / "form.png");
    // A PNG file starts with an 8-byte signature whose bytes 1 to 3 are the letters "PNG". The
    // assertion stops the test before a shorter file is cut up.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(Form, AWindowOfEveryKindOfControlDrawsReadably)
{
    TForm form(Application);
    form.SetCaption("Tarnwick 1.5");
    form.SetBorderStyle(bsSingle);
    form.SetBorderIcons(biSystemMenu | biMinimize);
    form.SetClientSize(475, 300);
    auto* menu = new TMainMenu(&form);
    for (const char* caption : {"Server", "Log", "Utils", "Help"}) {
        auto* top = new TMenuItem(&form);
        top->SetCaption(caption);
        auto* item = new TMenuItem(&form);
        item->SetCaption("About");
        top->Add(item);
        menu->Add(top);
    }
    form.SetMenu(menu);
    auto* status = new THeaderControl(&form);
    status->SetBounds(8, 8, 361, 33);
    status->AddSection("Status:", 53);
    // The two section widths fill the control exactly: 53 + 308 = 361.
    status->AddSection("Server is up.", 308);
    auto* label = new TLabel(&form);
    label->SetBounds(8, 56, 90, 13);
    label->SetCaption("Connections:");
    auto* edit = new TEdit(&form);
    edit->SetBounds(104, 48, 65, 25);
    edit->SetReadOnly(true);
    edit->SetText("0");
    auto* spin = new TSpinEdit(&form);
    spin->SetBounds(416, 48, 51, 26);
    spin->SetMinValue(1);
    spin->SetMaxValue(1000);
    spin->SetValue(515);
    auto* check = new TCheckBox(&form);
    check->SetBounds(8, 88, 73, 17);
    check->SetCaption("&Log file");
    check->SetChecked(true);
    auto* combo = new TComboBox(&form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(104, 112, 217, 24);
    combo->Items().Add("Queue 1");
    // The entry is added first, so that index 0 names an existing one; the radio group below
    // follows the same order.
    combo->SetItemIndex(0);
    auto* gauge = new TGauge(&form);
    gauge->SetBounds(376, 8, 91, 33);
    gauge->SetForeColor(clGreen);
    gauge->SetBackColor(clGray);
    gauge->SetProgress(40);
    auto* memo = new TMemo(&form);
    memo->SetBounds(8, 144, 250, 80);
    memo->SetFont(TFont{"Courier", 9});
    memo->SetScrollBars(ssBoth);
    memo->Lines().Add("Server is up and accepting connections.");
    memo->Lines().Add("No entries.");
    auto* group = new TRadioGroup(&form);
    group->SetBounds(270, 144, 197, 80);
    group->SetCaption("File Format:");
    group->Items().Add("Postscript output");
    group->Items().Add("troff filter");
    group->SetItemIndex(1);
    auto* restart = new TButton(&form);
    restart->SetBounds(64, 240, 73, 25);
    restart->SetCaption("&Restart");
    auto* close = new TBitBtn(&form);
    close->SetBounds(240, 240, 81, 25);
    close->SetCaption("&Close");
    close->SetKind(bkClose);
    form.Show();
    std::string dir = std::string(SUITE_BIN_DIR) + "/../screenshots";
    std::filesystem::create_directories(dir);
    // Only the saving is checked; whether the controls are readable is for a person to judge from
    // the picture.
    EXPECT_TRUE(form.SaveScreenshot(dir + "/controls.png"));
}

TEST(Menu, ItemsSeparatorsAndChoosingAnItem)
{
    TForm form(Application);
    auto* menu = new TMainMenu(&form);
    auto* server = new TMenuItem(&form);
    server->SetCaption("Server");
    std::vector<std::string> chosen;
    // The "-" entry becomes a separator but keeps its place in the order, so "Close" is action 3,
    // not 2.
    for (const char* caption : {"Restart", "Setup", "-", "Close"}) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        // The caption is captured by value, since the loop variable changes with each round;
        // 'chosen' is shared by reference.
        item->OnClick = [&chosen, caption](TObject*) { chosen.push_back(caption); };
        server->Add(item);
    }
    menu->Add(server);
    form.SetMenu(menu);

    // The action's parent is the widget that holds the whole submenu, and its action list gives
    // the entries in the order they were added.
    QList<QAction*> actions = qobject_cast<QWidget*>(server->Items(0)->Action()->parent())->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[0]->text().toStdString(), "Restart");
    // Two ways of choosing are tried, the Qt action and the item's own Click; both must end in
    // OnClick, giving "Close" and then "Setup".
    actions[3]->trigger();
    server->Items(1)->Click();
    EXPECT_EQ(chosen, (std::vector<std::string>{"Close", "Setup"}));
}

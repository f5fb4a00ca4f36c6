// The client's setup dialog: its layout, the loading at each showing, the fields each file
// format and the banner box show, the port and number boxes, the typing limits, OK, Save and
// Cancel, and a save that fails half-way.
#include "client/usetup.h"

#include "client/umain.h"
#include "tests/client/client_sandbox.h"
#include "tests/client/setup_shown.h"
#include "tests/platform/win/tiny_disk.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace testsupport;

namespace {

constexpr int kWait = 5000;   // milliseconds a step may take

// 'Type()' - the characters as key presses into an edit (the end of its text).
void Type(vcl::TEdit* edit, const std::string& text)
{
    // Keys are sent to the Qt line edit behind the control, so its length limit applies to them
    // one by one, as it does to a user's typing. SetText() is no substitute: the tests put longer
    // texts in through it.
    auto* line = static_cast<QLineEdit*>(edit->Handle());
    // Moves the cursor to the end and drops any selection; otherwise the first character could
    // replace selected text or land in the middle.
    line->end(false);
    for (char c : text) {
        // The key code is 0 because the line edit inserts the event's text and not its code.
        // sendEvent() delivers at once, so the event can live on the stack and the text is
        // complete when Type() returns.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(line, &press);
    }
}

// Most values differ from the defaults (port 515, format 2, indent 80, width 132), so a control
// left unloaded shows up. Port 5515 lies beyond the port box's maximum on purpose.
// OkTakesEveryValueWithNumbersInSixteenBits compares the file with this text byte for byte, and
// the failed-write test counts on its length.
constexpr char kIni[] =
    "[client]\r\nport=5515\r\nserver=printhost\r\nqueue=lp\r\nuser=guest\r\ndebug=1\r\n"
    "[control]\r\nfileformat=7\r\nindent=4\r\nwidth=72\r\nprintbannerpage=1\r\nmailwhenprinted=0\r\n"
    "class=Accounts\r\ntitle=Weekly\r\njobname=Figures\r\ntroffrfont=R\r\ntroffifont=I\r\n"
    "troffbfont=B\r\ntroffsfont=S\r\n[others]\r\ndeleteafterprinted=1\r\n";

// The dialog, created as at program start, on the settings of a file in the current directory.
class ClientSetup : public ::testing::Test, public ClientSandbox {
protected:
    // Initialised before the constructor's body creates the dialog and released after the dialog
    // is deleted, so a message box shown at any time in the dialog's life is recorded.
    std::unique_ptr<vcl::ScopedMessageBoxes> boxes = std::make_unique<vcl::ScopedMessageBoxes>();

    // Only creates the dialog, without showing it. A test calls Load() or fills ClientSettings
    // itself before the first showing, because the fields are filled at that point.
    ClientSetup()
    {
        // A global that outlives each test; cleared here so that a true seen later comes from this
        // test's own Cancel.
        SetupCancelled = false;
        vcl::Application->CreateForm(FSetup);
    }

    // FSetup is global and owned by the test here: it is deleted and set to null so that no later
    // code meets a dangling pointer, and the next fixture creates a new one.
    ~ClientSetup() override
    {
        delete FSetup;
        FSetup = nullptr;
        boxes.reset();
    }

    // 'Load()' - the settings of this file, as the start-up reads them.
    void Load(const std::string& ini)
    {
        // The parameter hides the method of the same name, hence the this->.
        WriteFile(this->ini(), ini);
        // Back to the defaults first, so that a key missing from this file gives its default and
        // not the value of an earlier Load() in the same test.
        ClientSettings = {};
        // A failure here leaves Load() only: the calling test goes on, with the default settings.
        ASSERT_TRUE(OpenClientSettings());
        ReadClientSettings();
    }

    // 'ShowModalAnd()' - shows the dialog modally; once it is active (its fields loaded) runs the
    // user's steps, which end with a button (the dialog is cancelled when they do not close it).
    vcl::TModalResult ShowModalAnd(const std::function<void()>& steps)
    {
        // Written inside the open callback when ShowModal() returns, which is after the steps have
        // run. The steps therefore cannot use the result; they look at FSetup->ModalResult()
        // instead.
        vcl::TModalResult result = vcl::mrNone;
        EXPECT_TRUE(WithSetupShown([&] { result = FSetup->ShowModal(); }, steps));
        return result;
    }

    // The raw bytes, not values read through TIniFile, so that key order, blank lines and line
    // ends are compared as well.
    std::string Ini() const { return ReadFile(ini()); }
};

// ---- Layout ----

TEST_F(ClientSetup, EveryControlHasItsLabelAndNoneCoversAnother)
{
    Load(kIni);
    TFSetup& f = *FSetup;
    EXPECT_EQ(f.Caption(), "Setup");
    EXPECT_EQ(f.ClientWidth(), 457);
    EXPECT_EQ(f.ClientHeight(), 393);
    EXPECT_EQ(f.BorderStyle(), vcl::bsDialog);
    EXPECT_EQ(f.Font().Name, "Times New Roman");
    EXPECT_TRUE(f.Font().Bold);

    // Each field with its label at its left, on its row.
    struct Labelled {
        vcl::TLabel* label;
        vcl::TControl* field;
        const char* caption;
    };
    // The caption column is what ties a label to its field: two labels swapped on the form fail on
    // the text even if their positions are right.
    const Labelled labelled[] = {
        {f.LServer, f.EServer, "Server:"}, {f.LUser, f.EUser, "User:"}, {f.LQueue, f.EQueue, "Queue:"},
        {f.LPort, f.SEPort, "Port:"}, {f.Lclass, f.Eclass, "Class:"}, {f.LTitle, f.ETitle, "Title:"},
        {f.LJobName, f.EJobName, "Job Name:"}, {f.LIndent, f.SEIndent, "Indent:"}, {f.LWidth, f.SEWidth, "Width:"},
        {f.LRfont, f.ERfont, "Troff R font:"}, {f.LIFont, f.EIFont, "Troff I font:"},
        {f.LBFont, f.EBFont, "Troff B font:"}, {f.LSFont, f.ESFont, "Troff S font:"},
    };
    for (const Labelled& l : labelled) {
        EXPECT_EQ(l.label->Caption(), l.caption);
        // The label ends at or before the field's left edge, and the next two checks keep its top
        // and bottom within the field's height, so a label may be shorter than its field but may
        // not stick out of the row.
        EXPECT_LE(l.label->Left() + l.label->Width(), l.field->Left()) << l.caption;
        EXPECT_GE(l.label->Top(), l.field->Top()) << l.caption;
        EXPECT_LE(l.label->Top() + l.label->Height(), l.field->Top() + l.field->Height()) << l.caption;
    }
    EXPECT_EQ(f.LControlFile->Caption(), "Control File:");
    EXPECT_EQ(f.RGFileFormat->Caption(), "File Format:");
    EXPECT_EQ(f.CBDeleteafterprinted->Caption(), "&Delete after printed");
    EXPECT_EQ(f.CBBannerPage->Caption(), "Print banner page");
    EXPECT_EQ(f.CBSendMail->Caption(), "Mail when printed");
    EXPECT_EQ(f.RGFileFormat->Items().ToVector(),
              (std::vector<std::string>{"CIFplot (Caltech)", "DVI (TeX filter)", "Default formatted ",
                                        "Plot (Berkeley Unix plot)", "Default formatted (literal)", "Ditroff filter",
                                        "Postscript output", "/bin/pr filter", "FORTRAN-style filter", "troff filter",
                                        "Sun raster filter "}));
    EXPECT_EQ(f.SEPort->MinValue(), 1);
    EXPECT_EQ(f.SEPort->MaxValue(), 1000);
    // Equal minimum and maximum switch the limits of a spin box off. NumberBoxesFollowTheirRules
    // shows the effect with -5000 and 30000.
    EXPECT_EQ(f.SEIndent->MinValue(), f.SEIndent->MaxValue()) << "no bounds";
    EXPECT_EQ(f.SEWidth->MinValue(), f.SEWidth->MaxValue()) << "no bounds";

    // The buttons left to right under the frame; the frame holds the options.
    EXPECT_EQ(f.BSave->Caption(), "&Save");
    EXPECT_EQ(f.BCancel->Caption(), "&Cancel");
    EXPECT_EQ(f.BOk->Caption(), "&Ok");
    EXPECT_LT(f.BSave->Left(), f.BCancel->Left());
    EXPECT_LT(f.BCancel->Left(), f.BOk->Left());
    EXPECT_GE(f.BOk->Top(), f.PControlFile->Top() + f.PControlFile->Height());
    EXPECT_EQ(f.PControlFile->BevelOuter(), vcl::bvRaised);

    // No control covers another, each lies inside the dialog (the options inside the frame),
    // every caption fits its control, and every control has the dialog's bold font.
    std::vector<vcl::TControl*> controls;
    // The frame is left out of the list because the options lie on top of it, and the overlap
    // check below would report each of them. Fields that some formats hide are in the list, so the
    // layout holds for whichever format is chosen.
    for (int i = 0; i < f.ControlCount(); ++i)
        if (f.Controls(i) != f.PControlFile)
            controls.push_back(f.Controls(i));
    // QRect counts whole pixels: top 10 with height 20 gives bottom 29. Controls that merely touch
    // therefore do not intersect.
    QRect frame(f.PControlFile->Left(), f.PControlFile->Top(), f.PControlFile->Width(), f.PControlFile->Height());
    for (vcl::TControl* a : controls) {
        QRect ra(a->Left(), a->Top(), a->Width(), a->Height());
        EXPECT_TRUE(QRect(0, 0, 457, 393).contains(ra)) << a->Caption();
        EXPECT_TRUE(a->Font().Bold && a->Font().Name == "Times New Roman") << a->Caption();
        // A control counts as an option when its rows lie strictly between the frame's top and
        // bottom. It must then also stay 2 pixels away from each edge, which keeps it off the
        // raised bevel; a control placed beside the frame at that height fails.
        if (ra.top() > frame.top() && ra.bottom() < frame.bottom()) {
            EXPECT_TRUE(frame.adjusted(2, 2, -2, -2).contains(ra)) << a->Caption() << " inside the frame";
        }
        for (vcl::TControl* b : controls)
            if (a != b) {
                QRect rb(b->Left(), b->Top(), b->Width(), b->Height());
                EXPECT_FALSE(ra.intersects(rb)) << a->Caption() << " / " << b->Caption();
            }
        // Only check boxes and buttons are measured here, by the width Qt asks for to draw the
        // caption in full; a narrower control would cut it off.
        if (dynamic_cast<vcl::TCheckBox*>(a) || dynamic_cast<vcl::TButton*>(a)) {
            EXPECT_LE(a->Handle()->sizeHint().width(), a->Width()) << a->Caption() << " fits its caption";
        }
    }
    // The radio buttons are children of the group's Qt widget and not controls of the dialog, so
    // the loop above does not reach them.
    for (QRadioButton* item : f.RGFileFormat->Handle()->findChildren<QRadioButton*>())
        EXPECT_LE(item->sizeHint().width(), item->width()) << item->text().toStdString() << " fits the group";
}

// Items 2 and 9 show different fields: indent and width for the first, the four troff fonts for
// the second. The steps press no button, so the helper cancels the dialog.
TEST_F(ClientSetup, ScreenshotsOfTheDialogWithTheDefaultFormatAndWithTroff)
{
    Load(kIni);
    ShowModalAnd([] {
        FSetup->RGFileFormat->SetItemIndex(2);
        EXPECT_TRUE(FSetup->SaveScreenshot(ScreenshotPath("ebbstone_setup_dialog.png")));
        FSetup->RGFileFormat->SetItemIndex(9);
        EXPECT_TRUE(FSetup->SaveScreenshot(ScreenshotPath("ebbstone_setup_dialog_troff.png")));
    });
}

// ---- Showing ----

TEST_F(ClientSetup, EachShowingLoadsEveryControlFromTheSettings)
{
    Load(kIni);
    ShowModalAnd([] {
        TFSetup& f = *FSetup;
        EXPECT_EQ(f.EServer->Text(), "printhost");
        EXPECT_EQ(f.EUser->Text(), "guest");
        EXPECT_EQ(f.EQueue->Text(), "lp");
        // The box holds the port to its bounds while loading, so 5515 shows as 1000. Pressing OK
        // would store the 1000; this test cancels.
        EXPECT_EQ(f.SEPort->Value(), 1000) << "5515 is beyond the box's bound";
        EXPECT_EQ(f.RGFileFormat->ItemIndex(), 7);
        EXPECT_TRUE(f.CBBannerPage->Checked());
        EXPECT_FALSE(f.CBSendMail->Checked());
        EXPECT_TRUE(f.CBDeleteafterprinted->Checked());
        EXPECT_EQ(f.Eclass->Text(), "Accounts");
        EXPECT_EQ(f.ETitle->Text(), "Weekly");
        EXPECT_EQ(f.EJobName->Text(), "Figures");
        EXPECT_EQ(f.SEIndent->Value(), 4);
        EXPECT_EQ(f.SEWidth->Value(), 72);
        // The four one-letter fonts are joined so that two of them loaded into each other's box
        // would change the word.
        EXPECT_EQ(f.ERfont->Text() + f.EIFont->Text() + f.EBFont->Text() + f.ESFont->Text(), "RIBS");
        // The fields of the pr filter.
        EXPECT_FALSE(f.SEIndent->Visible());
        EXPECT_TRUE(f.SEWidth->Visible());
        EXPECT_TRUE(f.ETitle->Visible());
        EXPECT_FALSE(f.ERfont->Visible());
        EXPECT_TRUE(f.Eclass->Visible() && f.EJobName->Visible());

        // Typed, and cancelled.
        f.EServer->SetText("typed");
        // Picking troff shows the font boxes and hides width and title, and the next line hides
        // class and job name. The second showing must undo all of this, not just restore the
        // texts.
        f.RGFileFormat->SetItemIndex(9);
        f.CBBannerPage->SetChecked(false);
        f.BCancel->Click();
    });
    EXPECT_TRUE(SetupCancelled);
    EXPECT_EQ(ClientSettings.server, "printhost");
    EXPECT_EQ(ClientSettings.fileformat, 7) << "choosing a format changes no setting";

    // The next showing shows the settings, not what was typed before the Cancel.
    ShowModalAnd([] {
        // The same form object is shown again, so whatever was typed would still be there if
        // showing did not load the settings afresh.
        EXPECT_EQ(FSetup->EServer->Text(), "printhost");
        EXPECT_EQ(FSetup->RGFileFormat->ItemIndex(), 7);
        EXPECT_TRUE(FSetup->CBBannerPage->Checked());
        EXPECT_TRUE(FSetup->Eclass->Visible());
        EXPECT_TRUE(FSetup->ETitle->Visible());
        EXPECT_FALSE(FSetup->ERfont->Visible());
    });
}

// Goes through the 11 items on a single showing, so each case also starts from the fields left by
// the one before and must hide what that one showed.
TEST_F(ClientSetup, EachFileFormatShowsTheFieldsItUses)
{
    Load(kIni);
    struct Case {
        int item;
        bool indent, width, title, fonts;
    };
    // The item is the index in the group's list: 2 is the default format with indent and width, 4
    // the literal one with width alone, 7 the pr filter with width and title, 9 troff with its
    // fonts. The other seven use none of these fields.
    const Case cases[] = {
        {0, false, false, false, false}, {1, false, false, false, false}, {2, true, true, false, false},
        {3, false, false, false, false}, {4, false, true, false, false},  {5, false, false, false, false},
        {6, false, false, false, false}, {7, false, true, true, false},   {8, false, false, false, false},
        {9, false, false, false, true},  {10, false, false, false, false},
    };
    ShowModalAnd([&] {
        TFSetup& f = *FSetup;
        std::vector<vcl::TLabel*> labels;
        // Labels are collected by type from the form, so a label added later is covered without a
        // change here.
        for (int i = 0; i < f.ControlCount(); ++i)
            if (auto* label = dynamic_cast<vcl::TLabel*>(f.Controls(i)))
                labels.push_back(label);
        for (const Case& c : cases) {
            f.RGFileFormat->SetItemIndex(c.item);   // as the user's pick: the click handler runs
            EXPECT_EQ(f.SEIndent->Visible(), c.indent) << c.item;
            EXPECT_EQ(f.SEWidth->Visible(), c.width) << c.item;
            EXPECT_EQ(f.ETitle->Visible(), c.title) << c.item;
            for (vcl::TEdit* font : {f.ERfont, f.EIFont, f.EBFont, f.ESFont})
                EXPECT_EQ(font->Visible(), c.fonts) << c.item;
            EXPECT_TRUE(f.Eclass->Visible() && f.EJobName->Visible()) << c.item;
            for (vcl::TLabel* label : labels)
                EXPECT_TRUE(label->Visible()) << label->Caption() << ": labels are never hidden";
            EXPECT_EQ(ClientSettings.fileformat, 7);
        }

        // With no item selected, the fields stay as they are.
        f.RGFileFormat->SetItemIndex(9);
        // Tried from two formats with opposite fields, since one alone could pass by chance: after
        // item 9 the fonts stay and width stays hidden, after item 2 it is the other way round.
        // UpdateControlFields() is called directly so that the check does not depend on
        // deselecting to run the click handler.
        f.RGFileFormat->SetItemIndex(-1);
        f.UpdateControlFields();
        EXPECT_TRUE(f.ERfont->Visible());
        EXPECT_FALSE(f.SEWidth->Visible());
        f.RGFileFormat->SetItemIndex(2);
        f.RGFileFormat->SetItemIndex(-1);
        f.UpdateControlFields();
        EXPECT_TRUE(f.SEIndent->Visible() && f.SEWidth->Visible());
        EXPECT_FALSE(f.ERfont->Visible());
    });
}

// Visibility and value are separate: hiding a box neither clears its text nor keeps OK from
// storing it.
TEST_F(ClientSetup, TheBannerBoxHidesClassAndJobNameWhoseTextsAreStillTaken)
{
    Load(kIni);
    ShowModalAnd([] {
        FSetup->CBBannerPage->SetChecked(false);
        EXPECT_FALSE(FSetup->Eclass->Visible());
        EXPECT_FALSE(FSetup->EJobName->Visible());
        EXPECT_TRUE(FSetup->Lclass->Visible() && FSetup->LJobName->Visible());
        FSetup->CBBannerPage->SetChecked(true);
        EXPECT_TRUE(FSetup->Eclass->Visible() && FSetup->EJobName->Visible());
        FSetup->CBBannerPage->SetChecked(false);
        FSetup->RGFileFormat->SetItemIndex(6);   // hides title, width and fonts, whose texts go too
        FSetup->BOk->Click();
    });
    EXPECT_FALSE(ClientSettings.printbannerpage);
    EXPECT_EQ(ClientSettings.class_, "Accounts");
    EXPECT_EQ(ClientSettings.jobname, "Figures");
    EXPECT_EQ(ClientSettings.title, "Weekly");
    EXPECT_EQ(ClientSettings.width, 72);

    // They still give their C and J lines, without the L line.
    JobNumber = 1;
    // Number and host must be set before MakeDataFileName(), which builds the data file's name
    // from them: job 1 on host pc gives dfA001pc, seen in the U and o lines below.
    ShortHost = "pc";
    FileToPrint = "C:\\A.TXT";
    DataFileName = MakeDataFileName();
    std::int32_t length = BuildControlFile(ControlBuffer);
    // The returned length, not a terminating zero, marks the end of the text. Format 6 gives the o
    // line, the name C:\A.TXT is cut to A.TXT, and the stored title adds no line for this format.
    EXPECT_EQ(std::string(ControlBuffer, static_cast<std::size_t>(length)),
              "Hpc\nPguest\nCAccounts\nJFigures\nNA.TXT\nUdfA001pc\nodfA001pc\n");
}

TEST_F(ClientSetup, OkTakesEveryValueWithNumbersInSixteenBits)
{
    Load(kIni);
    // The steps run inside the modal call and the comparison with mrOk follows once it has
    // returned. Each field gets a value other than the loaded one, so a field that OK skips is
    // noticed.
    EXPECT_EQ(ShowModalAnd([] {
                  TFSetup& f = *FSetup;
                  f.EServer->SetText("other");
                  f.EUser->SetText("");
                  f.EQueue->SetText(std::string(300, 'q'));
                  f.SEPort->SetText("721");
                  f.RGFileFormat->SetItemIndex(9);
                  f.CBBannerPage->SetChecked(false);
                  f.CBSendMail->SetChecked(true);
                  f.CBDeleteafterprinted->SetChecked(false);
                  f.Eclass->SetText("");
                  f.ETitle->SetText("T2");
                  f.EJobName->SetText("J2");
                  // Too big for 16 bits: 70000 - 65536 = 4464 is what gets stored. The -132 below
                  // fits and keeps its sign.
                  f.SEIndent->SetText("70000");
                  f.SEWidth->SetText("-132");
                  f.ERfont->SetText("R2");
                  f.EIFont->SetText("");
                  f.EBFont->SetText("B2");
                  f.ESFont->SetText("S2");
                  f.BOk->Click();
              }),
              vcl::mrOk);
    EXPECT_FALSE(SetupCancelled);
    const TClientSettings& s = ClientSettings;
    EXPECT_EQ(s.server, "other");
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(s.queue, std::string(255, 'q')) << "a text setting holds 255 characters";
    EXPECT_EQ(s.port, 721);
    EXPECT_EQ(s.fileformat, 9);
    EXPECT_FALSE(s.printbannerpage);
    EXPECT_TRUE(s.mailwhenprinted);
    EXPECT_FALSE(s.deleteafterprinted);
    EXPECT_EQ(s.class_, "");
    EXPECT_EQ(s.title, "T2");
    EXPECT_EQ(s.jobname, "J2");
    EXPECT_EQ(s.indent, 4464);
    EXPECT_EQ(s.width, -132);
    EXPECT_EQ(s.troffrfont + "|" + s.troffifont + "|" + s.troffbfont + "|" + s.troffsfont, "R2||B2|S2");
    EXPECT_TRUE(s.debug) << "not the dialog's";
    EXPECT_EQ(Ini(), kIni) << "OK writes nothing";
}

TEST_F(ClientSetup, NumberBoxesFollowTheirRules)
{
    // The four numbers are the settings expected after OK. A case that leaves a key out expects
    // its default: 515, 80, 132 or 2.
    struct Case {
        const char* what;
        std::string stored;                   // the settings file's [client] and [control] lines
        std::function<void()> typed;          // what the user types before OK
        std::int16_t port, indent, width, fileformat;
        int portShown = -1;                   // what the port box shows, when checked
        // -1 is a real answer here, meaning no item is selected, so "not checked" needs -2. The
        // port box cannot show a negative number, so -1 is free for that above.
        int itemShown = -2;                   // the item selected, when checked
    };
    // Text that is no number ends as 1 in the port box, its lower bound, but as 0 in indent and
    // width, which have no bounds. The format group has items 0 to 10, so a stored 15 selects 10,
    // while -3 selects nothing and is stored as -1.
    const Case cases[] = {
        {"a stored port of 2000 shows as 1000 and OK stores 1000", "port=2000\r\n", [] {}, 1000, 80, 132, 2, 1000},
        {"an empty port box stores 1", "", [] { FSetup->SEPort->SetText(""); }, 1, 80, 132, 2},
        {"a port box of letters stores 1", "", [] { FSetup->SEPort->SetText("abc"); }, 1, 80, 132, 2},
        {"a port of 0 shows as 1", "port=0\r\n", [] {}, 1, 80, 132, 2, 1},
        {"leaving the port box puts a port in its bounds", "",
         [] {
             // SetText() alone leaves 5150 in the box; it is Exit(), the loss of focus, that
             // rewrites the text as 1000.
             FSetup->SEPort->SetText("5150");
             FSetup->SEPort->Exit();
             EXPECT_EQ(FSetup->SEPort->Text(), "1000");
         },
         1000, 80, 132, 2},
        {"indent and width with text store 0", "",
         [] {
             FSetup->SEIndent->SetText("wide");
             FSetup->SEWidth->SetText("");
         },
         515, 0, 0, 2},
        {"indent and width have no bounds", "indent=-5000\r\nwidth=30000\r\n", [] {}, 515, -5000, 30000, 2},
        {"a stored fileformat of 15 selects the last item and OK stores 10", "fileformat=15\r\n", [] {}, 515, 80,
         132, 10, -1, 10},
        {"a negative fileformat selects none and OK stores -1", "fileformat=-3\r\n", [] {}, 515, 80, 132, -1, -1, -1},
    };
    for (const Case& c : cases) {
        // The same lines go under both sections, so a case need not say where its key belongs; the
        // copy in the other section has no effect on the expected values.
        Load("[client]\r\n" + c.stored + "[control]\r\n" + c.stored);
        ShowModalAnd([&] {
            // What the box shows is checked before typed() runs, since that may replace the loaded
            // text.
            if (c.portShown >= 0) {
                EXPECT_EQ(FSetup->SEPort->Text(), std::to_string(c.portShown)) << c.what;
            }
            if (c.itemShown >= -1) {
                EXPECT_EQ(FSetup->RGFileFormat->ItemIndex(), c.itemShown) << c.what;
            }
            c.typed();
            FSetup->BOk->Click();
        });
        EXPECT_EQ(ClientSettings.port, c.port) << c.what;
        EXPECT_EQ(ClientSettings.indent, c.indent) << c.what;
        EXPECT_EQ(ClientSettings.width, c.width) << c.what;
        EXPECT_EQ(ClientSettings.fileformat, c.fileformat) << c.what;
    }
}

TEST_F(ClientSetup, ClassTitleAndJobNameLimitTypingButLongerValuesFromTheFileAreShownAndTakenWhole)
{
    // Each length lies above its box's typing limit: 40 against 31, 90 against 79, 120 against 99.
    const std::string longClass(40, 'c');
    const std::string longTitle(90, 't');
    const std::string longJob(120, 'j');
    // There is no [client] section, so the server takes its default, localhost, which the count
    // for EServer further down relies on.
    Load("[control]\r\nclass=" + longClass + "\r\ntitle=" + longTitle + "\r\njobname=" + longJob + "\r\n");
    ShowModalAnd([&] {
        EXPECT_EQ(FSetup->Eclass->Text(), longClass);
        EXPECT_EQ(FSetup->ETitle->Text(), longTitle);
        EXPECT_EQ(FSetup->EJobName->Text(), longJob);
        FSetup->BOk->Click();
    });
    EXPECT_EQ(ClientSettings.class_, longClass);
    EXPECT_EQ(ClientSettings.title, longTitle);
    EXPECT_EQ(ClientSettings.jobname, longJob);

    ShowModalAnd([] {
        struct Case {
            vcl::TEdit* edit;
            std::size_t limit;
        };
        const Case cases[] = {{FSetup->Eclass, 31}, {FSetup->ETitle, 79}, {FSetup->EJobName, 99}};
        for (const Case& c : cases) {
            // The box still holds the long value from the settings, already past its limit, so it
            // is emptied to let typing start from nothing. For class, 41 keys are then sent and 31
            // stay.
            c.edit->SetText("");
            Type(c.edit, std::string(c.limit + 10, 'x'));
            EXPECT_EQ(c.edit->Text(), std::string(c.limit, 'x'));
        }
        // Typed after the default server name: 9 + 100 = 109 characters, none refused.
        Type(FSetup->EServer, std::string(100, 's'));
        EXPECT_EQ(FSetup->EServer->Text().size(), std::string("localhost").size() + 100) << "no limit";
        FSetup->BOk->Click();
    });
    EXPECT_EQ(ClientSettings.class_, std::string(31, 'x'));
    EXPECT_EQ(ClientSettings.title, std::string(79, 'x'));
    EXPECT_EQ(ClientSettings.jobname, std::string(99, 'x'));
}

// ---- Save ----

TEST_F(ClientSetup, SaveTakesAndWritesTheValuesAndTheDialogStaysOpen)
{
    Load(kIni);
    ShowModalAnd([&] {
        FSetup->EServer->SetText("saved");
        FSetup->SEWidth->SetText("60");
        FSetup->BSave->Click();
        EXPECT_TRUE(FSetup->Visible());
        EXPECT_EQ(FSetup->ModalResult(), vcl::mrNone);
        EXPECT_EQ(ClientSettings.server, "saved");
        // A new TIniFile on the same path reads what is on the disk while the dialog is still
        // open, independently of the settings in memory.
        vcl::TIniFile file(ini());
        EXPECT_EQ(file.ReadString("client", "server", ""), "saved");
        EXPECT_EQ(file.ReadString("control", "width", ""), "60");
        EXPECT_EQ(file.ReadString("client", "debug", ""), "1") << "never written";

        // Typed after the save, then Cancel: the saved values stay in force and in the file.
        FSetup->EServer->SetText("not taken");
        // Cancel drops only what was typed after the save. It does not bring back the values from
        // before it, neither in memory nor in the file.
        FSetup->BCancel->Click();
    });
    EXPECT_TRUE(SetupCancelled) << "so the main window's texts are not refreshed";
    EXPECT_EQ(ClientSettings.server, "saved");
    EXPECT_EQ(ClientSettings.width, 60);
    EXPECT_EQ(vcl::TIniFile(ini()).ReadString("client", "server", ""), "saved");
    EXPECT_TRUE(boxes->Shown().empty());
}

// Only the server is typed; the other values are the defaults in ClientSettings. The debug key is
// missing from the expected text because Save does not write it.
TEST_F(ClientSetup, SaveWritesTheKeysInTheirOrderIntoANewFileWhenNoneWasFound)
{
    ClientSettings = {};
    // False because no settings file was found. ReadClientSettings() is not called, and the later
    // check of ClientSettingsPath shows where Save put the new file.
    EXPECT_FALSE(OpenClientSettings());
    ShowModalAnd([] {
        FSetup->EServer->SetText("printhost");
        FSetup->BSave->Click();
        // Closes the dialog. OK does not write, so the file compared below is the one that Save
        // left.
        FSetup->BOk->Click();
    });
    EXPECT_TRUE(boxes->Shown().empty());
    EXPECT_EQ(ClientSettingsPath, ini());
    EXPECT_EQ(Ini(),
              "[client]\r\nport=515\r\nserver=printhost\r\nqueue=eco\r\nuser=tquill\r\n\r\n"
              "[control]\r\nfileformat=2\r\nindent=80\r\nwidth=132\r\nprintbannerpage=1\r\nmailwhenprinted=1\r\n"
              "class=\r\ntitle=\r\njobname=\r\ntroffrfont=\r\ntroffifont=\r\ntroffbfont=\r\ntroffsfont=\r\n\r\n"
              "[others]\r\ndeleteafterprinted=0\r\n");
}

TEST_F(ClientSetup, AFailedWriteShowsItsNoticeKeepsTheKeysBeforeItAndTheDialogOpen)
{
    // A disk of two pages: the save fails at the first key that makes the file longer than
    // one page, the class of 255 characters.
    TinyDisk disk("8k");
    if (!disk.mounted())
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    // The settings file is looked for in the current folder, so the test moves onto the small disk
    // before opening it. Load() cannot be used, as it writes to the sandbox's own file.
    std::filesystem::current_path(disk.path());
    std::string file = kIni;
    // The filler brings the file to 3910 bytes: 4096 - 200, plus 14 for the section line, the key
    // and the line end. The new server name takes off 6, and the class growing from 8 to 255
    // characters adds 247, giving 4151, past 4096. The subtraction is unsigned, so kIni must stay
    // shorter than 3896 bytes.
    file += "[filler]\r\nx=" + std::string(4096 - 200 - file.size(), 'f') + "\r\n";
    WriteFile(disk / "ebbstone.ini", file);
    ClientSettings = {};
    ASSERT_TRUE(OpenClientSettings());
    ReadClientSettings();

    ShowModalAnd([&] {
        FSetup->EServer->SetText("new");
        FSetup->CBDeleteafterprinted->SetChecked(false);
        FSetup->Eclass->SetText(std::string(255, 'c'));
        FSetup->ETitle->SetText("new");
        FSetup->BSave->Click();
        // If this fails, only the steps are left: OK is not pressed, and the helper cancels the
        // dialog so that the test does not hang.
        ASSERT_EQ(boxes->Texts(), std::vector<std::string>{"Error writing ini file!"});
        EXPECT_EQ(boxes->Shown().size(), 1u) << "one notice for the whole save";
        EXPECT_EQ(boxes->Shown().at(0).Icon(), 0u);
        EXPECT_TRUE(FSetup->Visible()) << "the dialog stays open";
        EXPECT_TRUE(FSetup->Active()) << "and the box did not reload it";
        EXPECT_EQ(FSetup->EServer->Text(), "new");
        FSetup->BOk->Click();
    });
    vcl::TIniFile ini(disk / "ebbstone.ini");
    EXPECT_EQ(ini.ReadString("client", "server", ""), "new");
    // Written although the save failed at the class, so this key is saved before the class even
    // though [others] stands after [control] in the file.
    EXPECT_EQ(ini.ReadString("others", "deleteafterprinted", ""), "0");
    EXPECT_EQ(ini.ReadString("control", "class", ""), "Accounts") << "the failed key";
    EXPECT_EQ(ini.ReadString("control", "title", ""), "Weekly") << "not written after the failure";
    EXPECT_EQ(ClientSettings.title, "new") << "the values stay taken in memory";
}

}  // namespace

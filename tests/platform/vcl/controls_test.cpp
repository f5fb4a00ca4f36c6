// Controls: the spin edit's own rules, typing limits, combo box and radio group lists, memo
// lines, check box events, gauge, header, file controls and the file-open dialog's filter.
#include "platform/vcl/vcl.h"
#include "platform/win/paths.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace vcl;

namespace {

// 'Type()' - sends the characters to a widget as key presses.
void Type(QWidget* widget, const std::string& text)
{
    for (char c : text) {
        // The key code is 0 and only the text is set, since a line edit inserts what the event's
        // text holds. The event is sent straight to the widget, which needs neither the focus nor
        // a visible window.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(widget, &press);
    }
}

// Each test gets a fresh form that owns the controls it creates, so most tests do not delete them.
struct FormFixture : testing::Test {
    TForm form{Application};
};

}  // namespace

using SpinEdit = FormFixture;

TEST_F(SpinEdit, BoundsAndTextsReadAsTheClassLibraryReadsThem)
{
    struct Case {
        long min, max;
        const char* text;   // nullptr: SetValue(value) instead
        long value;
        const char* shown;  // text after the step
        long read;          // Value()
    };
    // A value set by the program is brought into the range at once, while a text stays as it is
    // and only its reading is limited: "2000" remains in the box and reads 1000. Bounds of 0 and 0
    // mean no range at all, so 70000 passes.
    const Case cases[] = {
        {1, 1000, nullptr, 5150, "1000", 1000},   // a value set above the range shows the bound
        {1, 1000, nullptr, -7, "1", 1},
        {1, 1000, nullptr, 515, "515", 515},
        {1, 1000, "", 0, "", 1},                  // an empty box reads the lower bound
        {1, 1000, "abc", 0, "abc", 1},            // so does a text that is not a number
        {1, 1000, "2000", 0, "2000", 1000},       // typed beyond the range: read as the bound
        {1, 1000, " 42", 0, " 42", 42},
        {0, 0, "abc", 0, "abc", 0},               // no bounds: a non-number reads 0
        {0, 0, nullptr, -80, "-80", -80},
        {0, 0, nullptr, 70000, "70000", 70000},
    };
    for (const Case& c : cases) {
        auto* spin = new TSpinEdit(&form);
        spin->SetMinValue(c.min);
        spin->SetMaxValue(c.max);
        // A null text selects the SetValue path. The empty string is a text of its own and tests
        // the empty box.
        if (c.text)
            spin->SetText(c.text);
        else
            spin->SetValue(c.value);
        EXPECT_EQ(spin->Text(), c.shown) << (c.text ? c.text : std::to_string(c.value));
        EXPECT_EQ(spin->Value(), c.read) << (c.text ? c.text : std::to_string(c.value));
        delete spin;
    }
}

TEST_F(SpinEdit, EveryKeystrokeIsTakenAndLeavingTheBoxBringsTheValueIntoRange)
{
    auto* spin = new TSpinEdit(&form);
    spin->SetMinValue(1);
    spin->SetMaxValue(1000);
    spin->SetValue(1);
    // The control's handle is an outer widget, and the field that takes the keys is a line edit
    // inside it.
    QLineEdit* edit = spin->Handle()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // With the whole text selected, the first key replaces the 1 that is there.
    edit->selectAll();
    // The number is above the range and the x is no digit, yet both must stay while the user is
    // typing.
    Type(edit, "5150x");
    EXPECT_EQ(spin->Text(), "5150x") << "no keystroke is dropped";
    spin->SetText("5150");
    // Leaving the box is what applies the range: 5150 becomes the upper bound 1000.
    spin->Exit();
    EXPECT_EQ(spin->Text(), "1000");
}

TEST_F(FormFixture, EditMaxLengthLimitsTypingButNotTheProgram)
{
    auto* edit = new TEdit(&form);
    edit->SetMaxLength(31);
    auto* line = static_cast<QLineEdit*>(edit->Handle());
    // Of 40 typed characters the first 31 are taken.
    Type(line, std::string(40, 'c'));
    EXPECT_EQ(edit->Text(), std::string(31, 'c'));
    std::string longClass(45, 'k');
    // A plain QLineEdit limit of 31 would cut this text when the program sets it, so the control
    // has to treat typing and setting differently.
    edit->SetText(longClass);
    EXPECT_EQ(edit->Text(), longClass) << "a longer text from the settings is shown whole";
    line->end(false);
    // One deletion takes 45 characters to 44, still above the limit. Editing a too long text must
    // not cut it down to 31.
    line->backspace();
    EXPECT_EQ(edit->Text().size(), 44u) << "a too long text can still be shortened";
}

TEST_F(FormFixture, EditChangeAndReadOnly)
{
    auto* edit = new TEdit(&form);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetReadOnly(true);
    edit->SetText("None");
    Type(edit->Handle(), "x");
    EXPECT_EQ(edit->Text(), "None");
    // The one change comes from SetText, which reports even on a read-only field. The typed x is
    // dropped and reports nothing.
    EXPECT_EQ(changes, 1);
}

// A display field (read-only, no change handler) set many times in a row answers the latest
// text at once and lays out only the first and the last: the first at once, the last at the
// end of the repaint interval.
TEST_F(FormFixture, DisplayFieldShowsItsLatestTextAtTheRepaintRate)
{
    auto* field = new TEdit(&form);
    field->SetReadOnly(true);
    auto* line = static_cast<QLineEdit*>(field->Handle());
    int layouts = 0;
    // textChanged fires when the widget really takes a new text, so it counts what was shown and
    // not what was set.
    QObject::connect(line, &QLineEdit::textChanged, [&] { ++layouts; });
    // The condition is never true, so this only lets the event loop run for 60 ms.
    WaitUntil([] { return false; }, 60);   // the field's creation is longer ago than the interval
    for (int served = 1; served <= 500; ++served) field->SetText(std::to_string(served));
    EXPECT_EQ(field->Text(), "500");
    // The widget still shows the first text while Text() already answers "500": the control keeps
    // the latest text apart from the shown one.
    EXPECT_EQ(line->text(), "1");
    EXPECT_EQ(layouts, 1);
    EXPECT_TRUE(WaitUntil([&] { return line->text() == "500"; }, 2000)) << "the latest text was never shown";
    // The 498 texts between the first and the last were never given to the widget.
    EXPECT_EQ(layouts, 2);

    // Made editable, it shows what waits at once; an edit with a change handler is never late.
    field->SetText("501");
    // Text() and the widget must agree before the user can type, so the waiting text is shown at
    // this point.
    field->SetReadOnly(false);
    EXPECT_EQ(line->text(), "501");
    auto* handled = new TEdit(&form);
    handled->SetReadOnly(true);
    // Even an empty handler turns the delay off, because it is the presence of a handler that
    // counts.
    handled->OnChange = [](TObject*) {};
    for (int served = 1; served <= 3; ++served) handled->SetText(std::to_string(served));
    EXPECT_EQ(static_cast<QLineEdit*>(handled->Handle())->text(), "3");
}

TEST_F(FormFixture, ComboBoxListChangesKeepTheEditText)
{
    auto* combo = new TComboBox(&form);
    combo->SetStyle(csDropDown);
    combo->SetText("lpdhost");
    // A Qt combo box makes the first entry added to an empty list its current one and would
    // overwrite the edit text, so the control has to keep the text itself.
    combo->Items().Add("lpdhost");
    EXPECT_EQ(combo->Text(), "lpdhost");
    combo->SetText("OTHER");
    combo->Items().Add("third");
    EXPECT_EQ(combo->Text(), "OTHER");
    EXPECT_EQ(combo->Items().Count(), 2);
    EXPECT_EQ(combo->Items().IndexOf("LPDHOST"), 0) << "IndexOf ignores letter case";
    EXPECT_EQ(combo->Items().IndexOf("missing"), -1);

    auto* empty = new TComboBox(&form);
    EXPECT_EQ(empty->Items().Count(), 0);
    EXPECT_EQ(empty->Text(), "");
}

TEST_F(FormFixture, DropDownListSelectsByIndexAndReportsPicksByTheUser)
{
    auto* list = new TComboBox(&form);
    list->SetStyle(csDropDownList);
    int changes = 0;
    list->OnChange = [&](TObject*) { ++changes; };
    for (int q = 1; q <= 10; ++q)
        list->Items().Add("Queue " + std::to_string(q));
    // Qt would select the first entry by itself here too, so the control has to keep the index at
    // -1.
    EXPECT_EQ(list->ItemIndex(), -1) << "adding entries selects none";
    list->SetItemIndex(0);
    EXPECT_EQ(list->Text(), "Queue 1");
    EXPECT_EQ(changes, 0) << "a selection by the program is no pick";
    auto* combo = static_cast<QComboBox*>(list->Handle());
    // Qt emits activated only for a pick by the user, so emitting it stands for a click on the
    // fifth entry.
    emit combo->activated(4);
    EXPECT_EQ(changes, 1);
    // A text that matches an entry apart from letter case selects that entry: "queue 3" is at
    // index 2.
    list->SetText("queue 3");
    EXPECT_EQ(list->ItemIndex(), 2);
    // Clearing also drops the selection, and the entry added afterwards must not bring one back.
    list->Items().Clear();
    list->Items().Add("NONE");
    EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(FormFixture, RadioGroupIndexIsClampedAndAPickRunsOnClick)
{
    auto* group = new TRadioGroup(&form);
    group->SetBounds(240, 40, 200, 260);
    int clicks = 0;
    group->OnClick = [&](TObject*) { ++clicks; };
    for (const char* item : {"CIFplot (Caltech)", "DVI (TeX filter)", "Default formatted "})
        group->Items().Add(item);
    struct Case {
        int set, index;
    };
    // Three items allow the indexes 0 to 2, and -1 stands for none. So 15 becomes 2 and -5 becomes
    // -1.
    for (const Case& c : {Case{1, 1}, Case{15, 2}, Case{-5, -1}, Case{0, 0}}) {
        group->SetItemIndex(c.set);
        EXPECT_EQ(group->ItemIndex(), c.index) << c.set;
    }
    // The indexes 1, 2 and 0 each check a new item. The step to -1 only unchecks, so four settings
    // give three clicks.
    EXPECT_EQ(clicks, 3) << "each newly checked item runs OnClick";
}

TEST_F(FormFixture, MemoLinesActOnTheShownText)
{
    auto* memo = new TMemo(&form);
    memo->SetScrollBars(ssBoth);
    memo->SetReadOnly(true);
    auto* text = static_cast<QPlainTextEdit*>(memo->Handle());
    EXPECT_EQ(memo->Lines().Count(), 0);
    memo->Lines().Add("");
    // A memo without lines and one with a single empty line show the same empty text, so the count
    // cannot come from the widget's text alone.
    EXPECT_EQ(memo->Lines().Count(), 1);
    memo->Lines().Put(0, "queue eco is ready");
    memo->Lines().Add("Printed Ok!");
    memo->Lines().Put(1, "Printed Ok!\r");
    // The CR stays in the stored line but is left out of the shown text, where it would look like
    // another line break.
    EXPECT_EQ(memo->Lines().Get(1), "Printed Ok!\r");
    EXPECT_EQ(text->toPlainText().toStdString(), "queue eco is ready\nPrinted Ok!");
    // The insertion makes three lines with "middle" at index 1. Deleting index 0 then removes the
    // queue line and moves the rest up.
    memo->Lines().Insert(1, "middle");
    memo->Lines().Delete(0);
    EXPECT_EQ(text->toPlainText().toStdString(), "middle\nPrinted Ok!");
    memo->Clear();
    EXPECT_EQ(memo->Lines().Count(), 0);
    EXPECT_EQ(text->toPlainText().toStdString(), "");
}

TEST_F(FormFixture, CheckBoxClickRunsOnEveryChange)
{
    auto* box = new TCheckBox(&form);
    box->SetCaption("Print banner page");
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    // Setting the state it already has is no change and runs no handler, so three calls give two
    // clicks.
    box->SetChecked(true);
    box->SetChecked(false);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box->Checked());
}

TEST_F(FormFixture, GaugeShowsTheShareDone)
{
    auto* gauge = new TGauge(&form);
    gauge->SetForeColor(clGreen);
    gauge->SetBackColor(clGray);
    struct Case {
        long set, progress;
    };
    // Values outside 0 to 100 are brought to the nearer end: 250 gives 100 and -3 gives 0. With
    // this range the percentage equals the progress.
    for (const Case& c : {Case{0, 0}, Case{37, 37}, Case{100, 100}, Case{250, 100}, Case{-3, 0}}) {
        gauge->SetProgress(c.set);
        EXPECT_EQ(gauge->Progress(), c.progress);
        EXPECT_EQ(gauge->PercentDone(), c.progress);
    }
}

TEST_F(FormFixture, HeaderSectionsHoldTheStatusLine)
{
    auto* header = new THeaderControl(&form);
    header->SetBounds(8, 8, 361, 33);
    header->AddSection("Status:", 53);
    header->AddSection("", 308);
    header->Sections(1)->SetText("Server is up.");
    EXPECT_EQ(header->SectionCount(), 2);
    EXPECT_EQ(header->Sections(0)->Width(), 53);
    EXPECT_EQ(header->Sections(1)->Text(), "Server is up.");
    // An index past the last section gives null, so a caller can test for it.
    EXPECT_EQ(header->Sections(2), nullptr);
}

// 'PaintRecorder' - notes the status text each time the header's window is painted.
class PaintRecorder : public QObject {
public:
    // The filter sits on the header's own widget and sees its events before the widget does. The
    // recorder keeps a plain pointer, so the header must live at least as long as the recorder is
    // in use.
    explicit PaintRecorder(THeaderControl* header) : header_(header) { header->Handle()->installEventFilter(this); }
    std::vector<std::string> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The text is read at the moment of painting, so the list holds what was on screen and not
        // what was set. Returning false lets the paint go on.
        if (event->type() == QEvent::Paint)
            painted.push_back(header_->Sections(1)->Text());
        return false;
    }

private:
    THeaderControl* header_;
};

TEST_F(FormFixture, AHeaderSetForEveryBlockIsPaintedAtABoundedRateAndShowsTheLastText)
{
    auto* header = new THeaderControl(&form);
    header->SetBounds(8, 8, 361, 33);
    header->AddSection("Status:", 53);
    header->AddSection("", 308);
    // A hidden widget gets no paint events, so the form has to be shown for the count to mean
    // anything.
    form.Show();
    ASSERT_TRUE(WaitUntil([&] { return header->Handle()->isVisible(); }, 2000));
    PaintRecorder recorder(header);
    WaitUntil([] { return false; }, 100);   // the first paint of the new window is done
    // The paints of the opening window are dropped, so only those caused by the texts are counted.
    recorder.painted.clear();

    // A text for every turn of the loop for 300 ms, as a program does for every block.
    QElapsedTimer clock;
    clock.start();
    int texts = 0;
    while (clock.elapsed() < 300) {
        header->Sections(1)->SetText("Conn: 5. Bytes received: " + std::to_string(++texts));
        // Each turn lets pending paints run, so without a limit there would be about one paint per
        // text.
        QApplication::processEvents();
    }
    const std::string last = header->Sections(1)->Text();
    // The last text may still wait for its repaint, and this gives it time to appear.
    WaitUntil([] { return false; }, 150);
    ASSERT_FALSE(recorder.painted.empty());
    // More than 100 texts are needed for the limit of 12 paints to show that repaints were held
    // back.
    EXPECT_GT(texts, 100);
    EXPECT_LE(recorder.painted.size(), 12u) << "of " << texts << " texts";
    EXPECT_EQ(recorder.painted.back(), last);
    form.Hide();
}

TEST_F(FormFixture, DriveBoxAndDirectoryListFollowTheDriveMapping)
{
    testsupport::DriveSandbox drive;
    testsupport::TempDir other;
    // Drive D points at a second directory, so there are two mapped drives to switch between.
    testsupport::ScopedEnv driveD("WIN16_DRIVE_D", other.path());
    std::filesystem::create_directories(drive.host("TMP/SUB"));
    auto* drives = new TDriveComboBox(&form);
    auto* dirs = new TDirectoryListBox(&form);
    int driveChanges = 0;
    // The handler joins the two controls, so a change of drive moves the directory list along.
    drives->OnChange = [&](TObject*) {
        ++driveChanges;
        dirs->SetDrive(drives->Drive());
    };

    dirs->SetDirectory("C:\\TMP\\");
    // The closing backslash is dropped, except at the root, as "D:\\" below shows.
    EXPECT_EQ(dirs->Directory(), "C:\\TMP");
    auto* list = static_cast<QListWidget*>(dirs->Handle());
    ASSERT_EQ(list->count(), 3) << "c:\\, TMP, and the folder SUB in it";
    EXPECT_EQ(list->item(2)->text().trimmed().toStdString(), "SUB");
    // Drive letters are compared without regard to case, so 'C' is the drive already chosen.
    drives->SetDrive('C');
    EXPECT_EQ(driveChanges, 0) << "the same drive is no change";
    EXPECT_EQ(dirs->Directory(), "C:\\TMP");
    // The refused drive must not run OnChange either: the count is still 1 after the move to D.
    drives->SetDrive('q');
    EXPECT_EQ(drives->Drive(), 'c') << "an unmapped drive is not taken";
    drives->SetDrive('d');
    EXPECT_EQ(driveChanges, 1);
    EXPECT_EQ(dirs->Directory(), "D:\\");
    drives->SetDrive('c');
    EXPECT_EQ(dirs->Directory(), "C:\\TMP") << "each drive keeps its current directory";
}

TEST(FileControls, ForceDirectoriesCreatesEveryMissingLevel)
{
    testsupport::DriveSandbox drive;
    EXPECT_FALSE(DirectoryExists("C:\\SPOOL\\A\\B"));
    // Three levels are missing, and the closing backslash must not count as a further, nameless
    // one.
    EXPECT_TRUE(ForceDirectories("C:\\SPOOL\\A\\B\\"));
    EXPECT_TRUE(DirectoryExists("C:\\SPOOL\\A\\B"));
    EXPECT_TRUE(std::filesystem::is_directory(drive.host("SPOOL/A/B")));
    // Q has no mapping here, so there is no directory to create the path in, and the call answers
    // false.
    EXPECT_FALSE(ForceDirectories("Q:\\NOWHERE"));
}

TEST(OpenDialog, FilterTextSplitsIntoDescriptionsAndPatterns)
{
    // The text alternates descriptions and patterns, and the bar at its end must not start a fifth
    // pair.
    auto pairs = TOpenDialog::ParseFilter("Exe files (*.EXE)|*.EXE|Com files (*.COM)|*.COM|Bat files (*.BAT)|*.BAT|Pif files (*.PIF)|*.PIF|");
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"Exe files (*.EXE)", "*.EXE"}));
    EXPECT_EQ(pairs[3].second, "*.PIF");
    EXPECT_EQ(TOpenDialog::ParseFilter("All files (*.*)|*.*").size(), 1u);
    EXPECT_TRUE(TOpenDialog::ParseFilter("").empty());
}

TEST(OpenDialog, TheHookChoosesAndMustExistOptionsAreHeld)
{
    testsupport::DriveSandbox drive;
    testsupport::WriteFile(drive.host("DX_BIN.EXE"), "x");
    TOpenDialog dialog;
    dialog.Title = "Choose a launcher:";
    dialog.Filter = "Exe files (*.EXE)|*.EXE|";
    dialog.InitialDir = "C:\\";
    dialog.Options = ofPathMustExist | ofFileMustExist;
    // The hook returns whatever this holds, so changing it between the calls changes the user's
    // choice. An empty optional stands for Cancel.
    std::optional<std::string> answer = "C:\\DX_BIN.EXE";
    OpenDialogRequest seen;
    OpenDialogHook previous = SetOpenDialogHook([&](const OpenDialogRequest& request) {
        seen = request;
        return answer;
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "C:\\DX_BIN.EXE");
    EXPECT_EQ(seen.Title, "Choose a launcher:");
    EXPECT_EQ(seen.Filters.size(), 1u);
    // The hook picks a file that does not exist, and ofFileMustExist turns that into a refusal.
    answer = "C:\\MISSING.EXE";
    EXPECT_FALSE(dialog.Execute());
    answer = std::nullopt;
    EXPECT_FALSE(dialog.Execute());
    // Neither the missing file nor the cancel has touched FileName, which still holds the result
    // of the first call.
    EXPECT_EQ(dialog.FileName, "C:\\DX_BIN.EXE") << "cancel keeps the file chosen before";
    // The hook refers to local variables of this test, so it must be replaced before they go out
    // of scope.
    SetOpenDialogHook(previous);
}

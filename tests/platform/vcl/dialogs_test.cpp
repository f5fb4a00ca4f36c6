// The file-open dialog on its real widgets (offscreen): what each filter lists by DOS rules,
// with the client's and the server's filters, and the room of the detail view's columns.
// Screenshots: <build>/screenshots/open_dialog_*.png.
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "tests/support/test_support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSettings>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

using namespace vcl;
using testsupport::TempDir;

namespace {

constexpr int kLoadTimeMs = 10000;   // the dialog's folder listing comes in on a worker thread

// The client's filter and the server's launcher filter, as the programs set them.
constexpr char kClientFilter[] =
    "Text files (*.txt)|*.TXT|Postscript files (*.ps)|*.PS|Doc files (*.doc)|*.DOC|All files (*.*)|*.*";
constexpr int kClientTextFiles = 1;
constexpr int kClientAllFiles = 4;
constexpr char kLauncherFilter[] =
    "Exe files (*.EXE)|*.EXE|Com files (*.COM)|*.COM|Bat files (*.BAT)|*.BAT|Pif files (*.PIF)|*.PIF|";

// 'ListedNames()' - the names the dialog's detail view shows now.
std::set<std::string> ListedNames(QFileDialog* dialog)
{
    std::set<std::string> names;
    QTreeView* view = dialog->findChild<QTreeView*>();
    if (view == nullptr || view->model() == nullptr)
        return names;
    QAbstractItemModel* model = view->model();
    QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        names.insert(model->index(row, 0, root).data().toString().toStdString());
    return names;
}

// 'Press()' - one key pressed and released on a widget.
void Press(QWidget* widget, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// 'ChooseFilter()' - picks an entry of the "Files of type" box as a user does, by keyboard:
// Home, then Down to the entry (each step chooses the entry it reaches).
void ChooseFilter(QFileDialog* dialog, int index)
{
    QComboBox* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    ASSERT_NE(types, nullptr);
    Press(types, Qt::Key_Home);
    for (int step = 0; step < index; ++step)
        Press(types, Qt::Key_Down);
    ASSERT_EQ(types->currentIndex(), index);
}

// 'WhileShown()' - runs the dialog; 'look' sees the real dialog while it is up, then it is cancelled.
bool WhileShown(TOpenDialog& open, const std::function<void(QFileDialog*)>& look)
{
    QTimer::singleShot(0, [&] {
        QFileDialog* shown = nullptr;
        WaitUntil([&] { return (shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; },
                  kLoadTimeMs);
        if (shown == nullptr) {
            ADD_FAILURE() << "no file dialog came up";
            return;
        }
        look(shown);
        shown->reject();
    });
    return open.Execute();
}

// 'WaitForNames()' - waits until the view lists exactly these names; the names listed then.
std::set<std::string> WaitForNames(QFileDialog* dialog, const std::set<std::string>& expected)
{
    WaitUntil([&] { return ListedNames(dialog) == expected; }, kLoadTimeMs);
    return ListedNames(dialog);
}

struct OpenDialogWidget : testing::Test {
    TempDir folder;
    TempDir settings;   // Qt's own dialog settings (column widths, history) start afresh
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path()));
        for (const char* name : {"Makefile", "README", "notes.txt", "SHOUT.TXT", "Letter.Doc", "photo.png", "run.sh"})
            testsupport::WriteFile(folder / name, "x\n");
        std::filesystem::permissions(folder / "run.sh", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
        std::filesystem::create_directory(folder / "sub");
    }
};

}  // namespace

TEST_F(OpenDialogWidget, AllFilesListsNamesWithAndWithoutADotAndTextFilesOnlyTxt)
{
    TOpenDialog open;
    open.Filter = kClientFilter;
    open.FilterIndex = kClientAllFiles;
    open.InitialDir = folder.path();
    open.Options = ofReadOnly | ofPathMustExist | ofFileMustExist;
    bool chosen = WhileShown(open, [&](QFileDialog* dialog) {
        EXPECT_EQ(WaitForNames(dialog, {"sub", "Makefile", "README", "notes.txt", "SHOUT.TXT", "Letter.Doc", "photo.png", "run.sh"}),
                  (std::set<std::string>{"sub", "Makefile", "README", "notes.txt", "SHOUT.TXT", "Letter.Doc", "photo.png", "run.sh"}))
            << "All files (*.*) lists every file";
        EXPECT_EQ(dialog->selectedNameFilter().toStdString(), "All files (*.*)");
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(testsupport::ScreenshotPath("open_dialog_all_files.png"))));

        ChooseFilter(dialog, kClientTextFiles - 1);
        EXPECT_EQ(WaitForNames(dialog, {"sub", "notes.txt", "SHOUT.TXT"}),
                  (std::set<std::string>{"sub", "notes.txt", "SHOUT.TXT"}))
            << "Text files (*.txt): the extension in any letter case, folders stay";
        ChooseFilter(dialog, 2);
        EXPECT_EQ(WaitForNames(dialog, {"sub", "Letter.Doc"}), (std::set<std::string>{"sub", "Letter.Doc"}));
        ChooseFilter(dialog, kClientAllFiles - 1);
        EXPECT_EQ(WaitForNames(dialog, {"sub", "Makefile", "README", "notes.txt", "SHOUT.TXT", "Letter.Doc", "photo.png", "run.sh"}).count("Makefile"), 1u)
            << "back to All files";
    });
    EXPECT_FALSE(chosen) << "cancelled";
}

TEST_F(OpenDialogWidget, TheLauncherFilterListsProgramsWithoutExtension)
{
    std::filesystem::permissions(folder / "Makefile", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    TOpenDialog open;
    open.Filter = kLauncherFilter;
    open.FilterIndex = 1;
    open.InitialDir = folder.path();
    WhileShown(open, [&](QFileDialog* dialog) {
        EXPECT_EQ(WaitForNames(dialog, {"sub", "Makefile"}), (std::set<std::string>{"sub", "Makefile"}))
            << "Exe files (*.EXE): a program without extension is NAME.EXE to WinExec; run.sh is not";
        EXPECT_EQ(dialog->selectedNameFilter().toStdString(), "Exe files (*.EXE)");
    });
}

TEST_F(OpenDialogWidget, SizeTypeAndDateColumnsHoldTheirWholeTexts)
{
    testsupport::WriteFile(folder / "big report.txt", std::string(1290 * 1000, 'x'));
    testsupport::WriteFile(folder / "small.txt", std::string(129, 'x'));
    TOpenDialog open;
    open.Filter = kClientFilter;
    open.FilterIndex = kClientAllFiles;
    open.InitialDir = folder.path();
    WhileShown(open, [&](QFileDialog* dialog) {
        WaitUntil([&] { return ListedNames(dialog).count("big report.txt") == 1; }, kLoadTimeMs);
        QApplication::processEvents();
        QTreeView* view = dialog->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible()) << "the detail view is the one shown";
        QHeaderView* header = view->header();
        for (int column = 1; column < header->count(); ++column)
            EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
                << "column " << column << " cuts its text";
        EXPECT_GT(header->sectionSize(0), header->sectionSize(1)) << "the name has the most room";
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(testsupport::ScreenshotPath("open_dialog_columns.png"))));
    });
}

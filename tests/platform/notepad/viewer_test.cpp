// The text viewer's window (offscreen): long lines reach the horizontal scroll bar wherever
// they stand in the file, the window resizes, File > Exit and Escape close it, F5 reads the
// file again. Screenshot: <build>/screenshots/notepad_viewer.png.
#include "platform/notepad/viewer.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <string>

using testsupport::TempDir;

namespace {

// 'LongLine()' - a log line far wider than the window: its end is a word of its own.
std::string LongLine()
{
    // The head is 51 characters and each added piece 22, so 16 pieces bring the line to 403
    // characters and the tail to 415. The loop adds whole pieces, so the last word is never cut.
    std::string line = "Conn: 7 from a-client-with-a-long-name.example.org,";
    while (line.size() < 400)
        line += " queue lp, 2000 bytes,";
    return line + " END-OF-LINE";
}

// 'LogText()' - 300 short CR LF lines, then the long one.
std::string LogText()
{
    std::string text;
    // The minutes run from 0 to 59 without padding, so the lines stay short and the long line
    // alone decides the scroll range.
    for (int i = 1; i <= 300; ++i)
        text += "Server up 19/12/2025, 10:" + std::to_string(i % 60) + "\r\n";
    return text + LongLine() + "\r\n";
}

// 'Press()' - a key pressed on a widget, as the keyboard sends it.
void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt offers a key as a ShortcutOverride before it sends the key press, so both go out in that
    // order. sendEvent delivers at once, and the widget has handled both when the call returns.
    QKeyEvent press(QEvent::ShortcutOverride, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &down);
}

// Each test gets a directory and a log file of its own, written before the test body opens a
// window on it. 'path' is built from 'dir', so 'dir' has to be declared first.
struct Viewer : testing::Test {
    TempDir dir;
    std::string path = dir / "tarnwick.log";
    void SetUp() override { testsupport::WriteFile(path, LogText()); }
};

}  // namespace

TEST_F(Viewer, ALongLineAtTheEndOfTheFileReachesTheHorizontalScrollBar)
{
    notepad::ViewerWindow window(QString::fromStdString(path));
    window.show();
    QApplication::processEvents();
    // The title takes the file name alone, without its directory and in upper case.
    EXPECT_EQ(window.windowTitle().toStdString(), "Notepad - TARNWICK.LOG");

    QPlainTextEdit* text = window.Text();
    QScrollBar* bar = text->horizontalScrollBar();
    QFontMetrics metrics(text->font());
    // The width is measured in the widget's own font, so the check holds whatever font the machine
    // picks.
    int lineWidth = metrics.horizontalAdvance(QString::fromStdString(LongLine()));
    EXPECT_TRUE(bar->isVisible()) << "a horizontal scroll bar for the long line";
    // The bar's maximum is the part that lies outside the viewport, so maximum plus viewport width
    // is the whole width that can be reached.
    EXPECT_GE(bar->maximum() + text->viewport()->width(), lineWidth)
        << "the bar reaches the end of the long line, 300 lines below the first screen";
    // 300 short lines, the long one and the empty block after the last line end make 302. A CR
    // counted as a break of its own would give more.
    EXPECT_EQ(text->document()->blockCount(), 302) << "CR LF lines (and the empty last one)";
    // The last block is the empty one, so the long line is the block before it. The comparison
    // would also show a CR left at its end.
    EXPECT_EQ(text->document()->lastBlock().previous().text().toStdString(), LongLine()) << "the line whole";
    EXPECT_GE(window.width(), 640);
    EXPECT_GE(window.height(), 480);
    EXPECT_TRUE(window.grab().save(QString::fromStdString(testsupport::ScreenshotPath("notepad_viewer.png"))));
}

TEST_F(Viewer, TheWindowResizesAndItsStatusBarHoldsTheFileNameAndAGrip)
{
    notepad::ViewerWindow window(QString::fromStdString(path));
    window.show();
    QApplication::processEvents();
    EXPECT_LT(window.minimumWidth(), 400);
    EXPECT_LT(window.minimumHeight(), 300);
    window.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(1000, 700));
    window.resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(500, 300));
    EXPECT_TRUE(window.statusBar()->isSizeGripEnabled()) << "a grip where no frame is drawn";
    // The status bar's first label child is taken as the one that names the file.
    QLabel* name = window.statusBar()->findChild<QLabel*>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text().toStdString(), path) << "the bar names the file";
    // Menu hints reach a status bar as temporary messages. Showing and clearing one replays a hint
    // that comes and goes.
    window.statusBar()->showMessage("a menu's hint");
    window.statusBar()->clearMessage();
    EXPECT_EQ(name->text().toStdString(), path) << "and keeps naming it after a menu's hint";
}

TEST_F(Viewer, FileExitAndEscapeCloseTheWindow)
{
    notepad::ViewerWindow window(QString::fromStdString(path));
    window.show();
    QApplication::processEvents();
    // A menu bar holds one action per menu, and the action's menu() leads to the entries.
    QList<QAction*> menus = window.menuBar()->actions();
    ASSERT_FALSE(menus.isEmpty());
    EXPECT_EQ(menus.front()->text().toStdString(), "&File");
    QMenu* file = menus.front()->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(window.ExitAction()));
    EXPECT_TRUE(file->actions().contains(window.ReloadAction()));
    EXPECT_EQ(window.ExitAction()->text().toStdString(), "E&xit");
    window.ExitAction()->trigger();
    EXPECT_FALSE(window.isVisible()) << "File > Exit closes it";

    // The first window is closed by now, so Escape needs a window of its own.
    notepad::ViewerWindow second(QString::fromStdString(path));
    second.show();
    QApplication::processEvents();
    second.activateWindow();
    // The key goes to the text widget and not to the window, as it does for a user who is reading
    // the file.
    Press(second.Text(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(second.isVisible()) << "Escape closes it";
}

TEST_F(Viewer, F5ReadsTheFileAgain)
{
    notepad::ViewerWindow window(QString::fromStdString(path));
    window.show();
    QApplication::processEvents();
    // The file changes while the window still shows the 301 old lines, so the new text can only
    // come from a second read.
    testsupport::WriteFile(path, "Closing application.\r\n");
    window.ReloadAction()->trigger();
    EXPECT_EQ(window.Text()->toPlainText().toStdString(), "Closing application.\n");
    // The reload above was triggered through its action and not by a key, so the binding to F5 is
    // checked here.
    EXPECT_EQ(window.ReloadAction()->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST(ViewerText, AnsiTextAndLoneCarriageReturns)
{
    TempDir dir;
    // The byte E9 followed by CR is not valid UTF-8 and has to be read as the single-byte letter
    // é. The lone CR and the CR LF must each become one line feed.
    testsupport::WriteFile(dir / "a.txt", "caf\xE9\rline\r\n");
    EXPECT_EQ(notepad::FileText(QString::fromStdString(dir / "a.txt")), QString::fromUtf8("caf\xC3\xA9\nline\n"));
    // A file that cannot be opened yields a message as the text, so the caller has something to
    // show.
    EXPECT_TRUE(notepad::FileText(QString::fromStdString(dir / "missing.txt")).startsWith("Cannot open"));
}

// The text viewer's window: one text file, read-only, in a window the user can resize, with
// long lines shown whole (a horizontal scroll bar) and a File menu to read it again or close.
#pragma once

#include <QMainWindow>
#include <QString>

class QAction;
class QPlainTextEdit;

namespace notepad {

// 'FileText()' - the file's text: UTF-8 when it is valid UTF-8, else Windows ANSI read as
// Latin-1; CR LF and lone CR become line ends. A file that cannot be read gives a line saying so.
QString FileText(const QString& path);

// 'ViewerWindow' - "Notepad - NAME": the file's text, F5 (File > Reload) reads it again,
// Escape and File > Exit (Alt+F4) close the window.
class ViewerWindow : public QMainWindow {
public:
    explicit ViewerWindow(const QString& path);

    // 'Reload()' - reads the file again into the view.
    void Reload();

    QPlainTextEdit* Text() const { return text_; }
    QAction* ReloadAction() const { return reload_; }
    QAction* ExitAction() const { return exit_; }

private:
    void LayOutLongestLine();
    void FitWindowToText();

    QString path_;
    QPlainTextEdit* text_;
    QAction* reload_;
    QAction* exit_;
    int widestColumns_ = 0;   // characters of the longest line, a tab as eight
};

}  // namespace notepad

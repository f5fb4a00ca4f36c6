// Message boxes and the file-open dialog.
//
// Every message box of the programs goes through MessageBox(). A test installs a hook that sees
// the box (caption, text, buttons, icon) and chooses the answer; the hook may keep the box
// "open" by running the message loop (WaitUntil) before it answers. With the environment
// variable WIN16_NOTICES=stderr every box prints "caption: text" on standard error and takes
// its default button (OK for a box with one button), so the programs can run unattended.
#pragma once

#include "platform/win/types.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vcl {

// Buttons, icons and default buttons of a message box (Windows' MB_ values).
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// 'MessageBoxRequest' - one box as a hook sees it.
struct MessageBoxRequest {
    std::string Caption;
    std::string Text;
    UINT Flags = MB_OK;
    UINT Buttons() const { return Flags & MB_TYPEMASK; }     // MB_OK, MB_OKCANCEL, ...
    UINT Icon() const { return Flags & MB_ICONMASK; }        // 0, MB_ICONSTOP, ...
    std::vector<int> Answers() const;                        // the buttons' answers, left to right
    int DefaultAnswer() const;                               // the default button's answer
};

using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

// 'SetMessageBoxHook()' - installs a hook (empty: none); returns the one before.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// 'MessageBox()' - shows a modal box and returns the answer (IDOK ...). An empty caption
// gives the program file's name. The message loop runs while the box is open.
int MessageBox(const std::string& text, const std::string& caption, UINT flags);

// 'ShowMessage()' - a notice: the text, an OK button, no icon, the program file's name.
void ShowMessage(const std::string& text);

// 'ScopedMessageBoxes' - for tests: records every box while it lives and answers each with
// the next scripted answer, or with its default button when the script is used up.
class ScopedMessageBoxes {
public:
    explicit ScopedMessageBoxes(std::vector<int> answers = {});
    ~ScopedMessageBoxes();
    ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
    ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;
    const std::vector<MessageBoxRequest>& Shown() const { return shown_; }
    std::vector<std::string> Texts() const;
    // While a box is open: runs before it is answered (for example a WaitUntil).
    std::function<void(const MessageBoxRequest&)> WhileOpen;

private:
    std::vector<MessageBoxRequest> shown_;
    std::vector<int> answers_;
    std::size_t next_ = 0;
    MessageBoxHook previous_;
};

// File-open dialog options.
enum TOpenOption : unsigned {
    ofReadOnly = 0x0001,          // the "open as read-only" box is checked
    ofHideReadOnly = 0x0002,
    ofPathMustExist = 0x0004,
    ofFileMustExist = 0x0008,
    ofNoChangeDir = 0x0010,
};

// 'OpenDialogRequest' - the dialog as a hook sees it.
struct OpenDialogRequest {
    std::string Title;
    std::string InitialDir;                                  // Windows path
    std::vector<std::pair<std::string, std::string>> Filters;   // description, patterns ("*.TXT")
    int FilterIndex = 1;                                     // 1-based
    std::string FileName;
    unsigned Options = 0;
};
// The hook returns the chosen file (a Windows path) or nothing for Cancel.
using OpenDialogHook = std::function<std::optional<std::string>(const OpenDialogRequest&)>;
OpenDialogHook SetOpenDialogHook(OpenDialogHook hook);

// 'TOpenDialog' - the file chooser. Filter uses the class library's syntax:
// "Text files (*.txt)|*.TXT|All files (*.*)|*.*" (description|patterns pairs; patterns
// separated by ';'). The dialog lists the folders and the files whose host names match the
// chosen patterns by DOS rules (platform/win/file_pattern.h: "*.*" every file, letter case
// aside), beside their size, type and date.
class TOpenDialog {
public:
    std::string Filter;
    int FilterIndex = 1;
    std::string Title;
    std::string InitialDir;      // Windows path; empty: the current directory
    std::string FileName;        // the chosen file's full Windows path after Execute
    std::string DefaultExt;
    unsigned Options = ofHideReadOnly;

    // 'Execute()' - runs the dialog (a nested loop); true when a file was chosen.
    bool Execute();

    // 'ParseFilter()' - the description and pattern pairs of a filter text.
    static std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);
};

}  // namespace vcl

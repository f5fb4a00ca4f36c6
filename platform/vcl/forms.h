// Forms, the application object and the screen of the class library.
//
// One application object owns the message loop. A form is a fixed-size window whose client
// area (ClientWidth x ClientHeight) holds its controls at pixel positions; its menu bar stands
// above the client area. Modal forms and message boxes run a nested loop in which every event
// (timers, socket notifications, Windows notifications) goes on being handled.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/notifications.h"
#include "platform/win/types.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vcl {

class TMainMenu;
class TApplicationPrivate;
class TFormFrame;

// Windows messages a form handles.
constexpr UINT WM_WININICHANGE = 0x001A;   // lParam: const char* section name, or 0
constexpr UINT WM_SPOOLERSTATUS = 0x002A;  // wParam: status; low word of lParam: jobs left

// 'TMessage' - a Windows message as its handler sees it. LParam is pointer-sized, so it can
// hold the section name of WM_WININICHANGE.
struct TMessage {
    UINT Msg = 0;
    WORD WParam = 0;
    std::intptr_t LParam = 0;
    LONG Result = 0;
};

// Results of ShowModal and of buttons with a modal result (the same numbers as IDOK ...).
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// 'TForm' - a window. Derived forms create their controls in their constructor and bind the
// events there; Application->CreateForm then runs OnCreate.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;

    // Size of the client area (the programs' window layouts); the window around it follows.
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;

    // Outer position and size (frame, caption and menu bar included). SetLeft/SetTop and
    // SetBounds of TControl move the window; the size stays that of the client area.
    int Left() const override;
    int Top() const override;
    int Width() const override;
    int Height() const override;
    void SetLeft(int left) override;
    void SetTop(int top) override;
    void SetBounds(int left, int top, int width, int height) override;   // moves; size = client

    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderIcons(unsigned icons);   // biSystemMenu | biMinimize | biMaximize
    unsigned BorderIcons() const { return borderIcons_; }
    void SetIcon(const TPicture& icon);
    void SetMenu(TMainMenu* menu);          // the menu bar above the client area
    TMainMenu* Menu() const { return menu_; }

    // Showing and closing.
    void Show();
    void Hide();
    bool Visible() const;
    void ShowWindow(UINT showCmd);   // SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE, SW_HIDE ...
    bool Minimized() const;
    void BringToFront();             // restores a minimized window and raises it
    TModalResult ShowModal();        // nested loop until ModalResult is set or the form closes
    void Close();                    // close query, then OnClose; the main form ends the program
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result);
    bool Modal() const { return modal_; }
    bool Active() const;

    // Events.
    TNotifyEvent OnCreate;       // run by Application->CreateForm after construction
    TNotifyEvent OnShow;         // each time the form is shown
    TNotifyEvent OnActivate;     // each time the form becomes the active form
    TNotifyEvent OnHide;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;
    TNotifyEvent OnDestroy;

    // Windows notifications, delivered to every form (see PostWinIniChange, PostSpoolerStatus).
    virtual void WMWinIniChange(TMessage& Msg);
    virtual void WMSpoolerStatus(TMessage& Msg);
    // 'Perform()' - hands a message to the form's handler at once.
    LONG Perform(UINT msg, WORD wParam, std::intptr_t lParam);

    // 'SaveScreenshot()' - the whole window (menu bar and client area) as a PNG file.
    bool SaveScreenshot(const std::string& pngPath) const;

    QWidget* ClientHandle() const override;
    QWidget* FrameHandle() const;   // the top-level window

    // For the library: runs OnCreate under the error guard.
    void DoCreate();
    bool CloseQuery();   // OnCloseQuery's answer

private:
    friend class TFormFrame;
    friend class TApplication;
    void FrameClosing(bool& accept);   // the window system asks to close
    void FrameShown();
    void FrameActivated();
    void UpdateFrameFlags();
    void FixSize();

    TFormFrame* frame_;
    TMainMenu* menu_ = nullptr;
    TBorderStyle borderStyle_ = bsSizeable;
    unsigned borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TModalResult modalResult_ = mrNone;
    bool modal_ = false;
    bool closing_ = false;
};

// 'TApplication' - the application object: title, icon, the main form, the message loop and
// the error box for an exception that no handler caught.
class TApplication : public TComponent {
public:
    // Creates the Qt application (Fusion style, DejaVu fonts). Only one may exist.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    std::string Title() const;             // the program file's name until set
    void SetTitle(const std::string& title);
    TPicture Icon() const;
    void SetIcon(const TPicture& icon);
    UINT CmdShow() const;                  // the show state the program was started with

    // 'CreateForm()' - creates a form owned by the application, sets the reference before
    // OnCreate runs (as handlers use it), then runs OnCreate. The first form is the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = new T(this);
        FormCreated(reference);
        reference->DoCreate();
    }
    TForm* MainForm() const { return mainForm_; }

    // 'Run()' - shows the main form when it is hidden and handles messages until it closes.
    void Run();
    void Terminate();                      // ends Run after the current message
    bool Terminated() const { return terminated_; }
    void ProcessMessages();                // handles every waiting message, then returns

    // 'HandleException()' - the error box for the exception being handled: its message
    // followed by "." with a stop icon; the program goes on.
    void HandleException(std::exception_ptr error);
    void ShowException(const std::string& message);
    // 'Guard()' - runs a handler; an exception it lets out goes to HandleException. Every
    // event of the library runs through it; other platform layers call it for their events.
    void Guard(const std::function<void()>& handler);

    // 'MessageBox()' - vcl::MessageBox with the application's title as default caption.
    int MessageBox(const std::string& text, const std::string& caption, UINT flags);

    // For the library.
    void FormCreated(TForm* form);      // by CreateForm: the first one becomes the main form
    void RegisterForm(TForm* form);     // by every form's constructor
    void FormDestroyed(TForm* form);
    void MainFormClosed();
    const std::vector<TForm*>& Forms() const { return forms_; }
    bool HasForm(const TForm* form) const;
    TForm* ActiveForm() const { return activeForm_; }
    void SetActiveForm(TForm* form) { activeForm_ = form; }

private:
    std::unique_ptr<TApplicationPrivate> d_;
    TForm* mainForm_ = nullptr;
    TForm* activeForm_ = nullptr;
    std::vector<TForm*> forms_;
    std::string title_;
    bool terminated_ = false;
};

extern TApplication* Application;

// 'TScreen' - the screen: its size in pixels and the active form.
class TScreen {
public:
    int Width() const;
    int Height() const;
    TForm* ActiveForm() const;
};

extern TScreen* Screen;

// 'WaitUntil()' - handles messages until the predicate holds or the time is up, also once the
// application has been told to end; true when it holds. For tests and message-box hooks that
// keep a box open a while.
bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs);

}  // namespace vcl

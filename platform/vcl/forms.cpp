// Forms, the application object and the screen, on Qt Widgets.
#include "platform/vcl/forms.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/print_watch.h"
#include "platform/vcl/session_end.h"
#include "platform/vcl/winini_watch.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/repaint_rate.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/clock.h"
#include "platform/win/exec.h"
#include "platform/win/paths.h"
#include "platform/win/short_turns.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vcl {

TApplication* Application = nullptr;
static TScreen theScreen;
TScreen* Screen = &theScreen;

using detail::kRepaintIntervalMs;

// 'TFormFrame' - the top-level window of a form: menu bar above the fixed client area.
class TFormFrame : public QWidget {
public:
    explicit TFormFrame(TForm* form) : form_(form)
    {
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        laterRepaint_.setSingleShot(true);
        QObject::connect(&laterRepaint_, &QTimer::timeout, this, [this] {
            QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
        });
    }

    QVBoxLayout* layout;
    QEventLoop* modalLoop = nullptr;

protected:
    // The window system asks to close (the close box, the system menu): the form decides.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        if (Application)
            Application->Guard([this] { form_->Close(); });
        else
            form_->Close();
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!event->spontaneous())
            form_->FrameShown();
    }

    // A hidden window is no longer the active one, so its next showing activates it again.
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (event->spontaneous() || !Application)
            return;
        if (Application->ActiveForm() == form_)
            Application->SetActiveForm(nullptr);
        if (form_->OnHide)
            Application->Guard([this] { form_->OnHide(form_); });
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            form_->FrameActivated();
        if (event->type() == QEvent::UpdateRequest && !RepaintDue())
            return true;   // the window's changes wait for the repaint at the interval's end
        return QWidget::event(event);
    }

    // 'RepaintDue()' - whether the window may be repainted now; if not, a repaint follows when
    // the interval since the last one is over.
    bool RepaintDue()
    {
        if (lastRepaint_.isValid() && lastRepaint_.elapsed() < kRepaintIntervalMs) {
            if (!laterRepaint_.isActive())
                laterRepaint_.start(static_cast<int>(kRepaintIntervalMs - lastRepaint_.elapsed()));
            return false;
        }
        lastRepaint_.start();
        return true;
    }

    // Enter clicks the focused button or else the default button; Escape the cancel button.
    void keyPressEvent(QKeyEvent* event) override
    {
        bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        bool escape = event->key() == Qt::Key_Escape;
        if (!enter && !escape) {
            QWidget::keyPressEvent(event);
            return;
        }
        TButton* target = nullptr;
        if (enter)
            if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget()))
                target = static_cast<TButton*>(focused->property("vclButton").value<void*>());
        if (!target)
            target = FindButton(form_, enter);
        if (target && target->Enabled() && target->Visible())
            Application->Guard([target] { target->Click(); });
        else
            QWidget::keyPressEvent(event);
    }

private:
    // 'FindButton()' - the default (or cancel) button among the controls of a container.
    static TButton* FindButton(TWinControl* container, bool isDefault)
    {
        for (int i = 0; i < container->ControlCount(); ++i) {
            TControl* control = container->Controls(i);
            if (auto* button = dynamic_cast<TButton*>(control))
                if ((isDefault ? button->Default() : button->Cancel()) && button->Visible())
                    return button;
            if (auto* inner = dynamic_cast<TWinControl*>(control))
                if (TButton* found = FindButton(inner, isDefault))
                    return found;
        }
        return nullptr;
    }

    TForm* form_;
    QElapsedTimer lastRepaint_;   // since the latest repaint of the window
    QTimer laterRepaint_;         // the repaint held back to the end of the interval
};

// 'QtApplication' - the Qt application whose notify() stops an exception that no handler
// caught: the error box shows it and the loop goes on.
class QtApplication : public QApplication {
public:
    QtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (Application)
                Application->HandleException(std::current_exception());
            return false;
        }
    }
};

// 'PrepareRuntimeDirectory()' - the per-user runtime folder Qt wants, made here when the session
// has none, so that Qt does not warn on standard error (which the unattended mode uses).
static int PrepareRuntimeDirectory()
{
    if (std::getenv("XDG_RUNTIME_DIR"))
        return 0;
    std::string dir = "/tmp/runtime-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    struct stat info {};
    // Only a folder of our own that nobody else may enter (another user could have made it first).
    if (lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
        (info.st_mode & 0077) == 0)
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 0);
    return 0;
}

// 'TApplicationPrivate' - the Qt side of the application object.
class TApplicationPrivate {
public:
    TApplicationPrivate(int& argc, char** argv) : runtime(PrepareRuntimeDirectory()), app(argc, argv) {}

    // 'WatchWinIni()' - starts watching WIN.INI and the print system (once).
    void WatchWinIni()
    {
        if (winIniWatch)
            return;
        winIniWatch = std::make_unique<TWinIniWatch>();
        if (winIniWatch->Watching())
            printWatch = std::make_unique<TPrintSystemWatch>();
    }

    int runtime;
    QtApplication app;
    TPicture icon;
    std::unique_ptr<TWinIniWatch> winIniWatch;       // both stopped before the Qt application goes
    std::unique_ptr<TPrintSystemWatch> printWatch;
};

// ---- TForm ----

// 'TForm::TForm()' - a hidden window with an empty client area.
TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, nullptr, new QWidget), frame_(new TFormFrame(this))
{
    frame_->setFont(detail::ToQFont(font_));
    frame_->layout->addWidget(widget_);
    frame_->setAttribute(Qt::WA_DeleteOnClose, false);
    if (Application) {
        if (!Application->Icon().Empty())
            frame_->setWindowIcon(QIcon(*Application->Icon().Pixmap()));
        Application->RegisterForm(this);
    }
    SetClientSize(300, 200);
    UpdateFrameFlags();
}

// 'TForm::~TForm()' - OnDestroy, then the controls, then the window.
TForm::~TForm()
{
    if (OnDestroy && Application)
        Application->Guard([this] { OnDestroy(this); });
    if (Application)
        Application->FormDestroyed(this);
    if (menu_ && menu_->Bar())
        menu_->Bar()->setParent(nullptr);
    DestroyComponents();
    delete frame_;   // deletes the client area too
    widget_ = nullptr;
}

std::string TForm::Caption() const { return detail::FromQ(frame_->windowTitle()); }
void TForm::SetCaption(const std::string& caption) { frame_->setWindowTitle(detail::ToQ(caption)); }

// 'TForm::SetClientSize()' - the client area's fixed size; the window follows.
void TForm::SetClientSize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
    widget_->setFixedSize(width, height);
    FixSize();
}

int TForm::ClientWidth() const { return clientWidth_; }
int TForm::ClientHeight() const { return clientHeight_; }

// 'TForm::FixSize()' - lays out menu bar and client area so the outer size is known at once.
void TForm::FixSize()
{
    frame_->layout->activate();
    frame_->adjustSize();
}

int TForm::Left() const { return frame_->frameGeometry().x(); }
int TForm::Top() const { return frame_->frameGeometry().y(); }
int TForm::Width() const { return frame_->frameGeometry().width(); }
int TForm::Height() const { return frame_->frameGeometry().height(); }
void TForm::SetLeft(int left) { frame_->move(left, Top()); }
void TForm::SetTop(int top) { frame_->move(Left(), top); }
void TForm::SetBounds(int left, int top, int, int) { frame_->move(left, top); }

void TForm::SetBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    UpdateFrameFlags();
}

void TForm::SetBorderIcons(unsigned icons)
{
    borderIcons_ = icons;
    UpdateFrameFlags();
}

// 'TForm::UpdateFrameFlags()' - the window kind and title-bar buttons of the border settings.
void TForm::UpdateFrameFlags()
{
    bool wasVisible = frame_->isVisible();
    Qt::WindowFlags flags = borderStyle_ == bsDialog ? Qt::Dialog : Qt::Window;
    if (borderStyle_ == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (borderIcons_ & biSystemMenu)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderStyle_ != bsDialog && (borderIcons_ & biMinimize))
            flags |= Qt::WindowMinimizeButtonHint;
        if (borderStyle_ != bsDialog && (borderIcons_ & biMaximize))
            flags |= Qt::WindowMaximizeButtonHint;
    }
    frame_->setWindowFlags(flags);
    if (wasVisible)
        frame_->show();
}

void TForm::SetIcon(const TPicture& icon)
{
    if (icon.Pixmap())
        frame_->setWindowIcon(QIcon(*icon.Pixmap()));
}

// 'TForm::SetMenu()' - puts the menu bar above the client area.
void TForm::SetMenu(TMainMenu* menu)
{
    if (menu_ && menu_->Bar())
        frame_->layout->setMenuBar(nullptr);
    menu_ = menu;
    if (menu_) {
        menu_->Rebuild();
        frame_->layout->setMenuBar(menu_->Bar());
        menu_->Bar()->show();
    }
    FixSize();
}

// 'TForm::Show()' - makes the window visible and brings it to the front.
void TForm::Show()
{
    frame_->show();
    if (QGuiApplication::platformName() != "offscreen")   // it has no stacking order
        frame_->raise();
    frame_->activateWindow();
    // A window the window system still holds active from its last showing gets no new
    // activation event; it becomes the active form all the same.
    if (frame_->windowHandle() && QGuiApplication::focusWindow() == frame_->windowHandle())
        FrameActivated();
}

void TForm::Hide() { frame_->hide(); }
bool TForm::Visible() const { return frame_->isVisible(); }
bool TForm::Minimized() const { return frame_->isMinimized(); }
bool TForm::Active() const { return Application && Application->ActiveForm() == this; }

// 'TForm::ShowWindow()' - shows the window in a Windows show state.
void TForm::ShowWindow(UINT showCmd)
{
    switch (showCmd) {
    case SW_HIDE:
        Hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        frame_->showMinimized();
        break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
        frame_->setAttribute(Qt::WA_ShowWithoutActivating, true);
        frame_->show();
        frame_->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    default:   // SW_SHOWNORMAL, SW_SHOW, SW_RESTORE; a fixed window is not maximized
        if (frame_->isMinimized())
            frame_->showNormal();
        Show();
        break;
    }
}

// 'TForm::BringToFront()' - restores a minimized window, raises and activates it.
void TForm::BringToFront()
{
    if (frame_->isMinimized())
        frame_->showNormal();
    Show();
}

// 'TForm::SetModalResult()' - a result other than mrNone ends ShowModal once the current
// message is handled (a handler may still set it back to mrNone before that).
void TForm::SetModalResult(TModalResult result)
{
    modalResult_ = result;
    if (modal_ && result != mrNone) {
        QPointer<TFormFrame> frame = frame_;
        QTimer::singleShot(0, frame_, [this, frame] {
            if (frame && modal_ && modalResult_ != mrNone && frame_->modalLoop)
                frame_->modalLoop->quit();
        });
    }
}

// 'TForm::ShowModal()' - shows the form above all others and runs a nested loop until it
// has a modal result; every other event goes on being handled meanwhile.
TModalResult TForm::ShowModal()
{
    modalResult_ = mrNone;
    bool wasModal = modal_;
    modal_ = true;
    QEventLoop loop;
    QEventLoop* outer = frame_->modalLoop;
    frame_->modalLoop = &loop;
    frame_->setWindowModality(Qt::ApplicationModal);
    Show();
    if (modalResult_ == mrNone)
        loop.exec(QEventLoop::DialogExec);
    frame_->modalLoop = outer;
    Hide();
    frame_->setWindowModality(Qt::NonModal);
    modal_ = wasModal;
    if (modalResult_ == mrNone)   // the loop was ended from outside (the program ends)
        modalResult_ = mrCancel;
    return modalResult_;
}

// 'TForm::CloseQuery()' - asks OnCloseQuery whether the form may close.
bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

// 'TForm::Close()' - the close query, OnClose, then: a modal form ends its ShowModal with
// mrCancel, the main form ends the program, another form hides (or is freed, or minimized).
void TForm::Close()
{
    if (closing_)
        return;   // a close asked for while the close query's box is open
    closing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};

    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action == caNone)
        return;
    if (modal_) {
        SetModalResult(modalResult_ == mrNone ? mrCancel : modalResult_);
        return;
    }
    if (Application && Application->MainForm() == this) {
        Hide();
        Application->MainFormClosed();
        return;
    }
    if (action == caMinimize) {
        frame_->showMinimized();
    } else {
        Hide();
        if (action == caFree) {
            QPointer<TFormFrame> frame = frame_;
            QTimer::singleShot(0, [this, frame] {
                if (frame)
                    delete this;
            });
        }
    }
}

// 'TForm::FrameShown()' - OnShow when the window has become visible.
void TForm::FrameShown()
{
    if (OnShow && Application)
        Application->Guard([this] { OnShow(this); });
}

// 'TForm::FrameActivated()' - OnActivate when the form becomes the active form (a message
// box over it that closes again does not make it a new activation).
void TForm::FrameActivated()
{
    if (!Application || Application->ActiveForm() == this)
        return;
    Application->SetActiveForm(this);
    if (OnActivate)
        Application->Guard([this] { OnActivate(this); });
}

void TForm::FrameClosing(bool& accept)
{
    accept = false;
    Close();
}

void TForm::WMWinIniChange(TMessage&) {}
void TForm::WMSpoolerStatus(TMessage&) {}

// 'TForm::Perform()' - hands one message to its handler at once.
LONG TForm::Perform(UINT msg, WORD wParam, std::intptr_t lParam)
{
    TMessage message;
    message.Msg = msg;
    message.WParam = wParam;
    message.LParam = lParam;
    if (msg == WM_WININICHANGE)
        WMWinIniChange(message);
    else if (msg == WM_SPOOLERSTATUS)
        WMSpoolerStatus(message);
    return message.Result;
}

// 'TForm::SaveScreenshot()' - renders the window (menu bar and client area) into a PNG file.
bool TForm::SaveScreenshot(const std::string& pngPath) const
{
    frame_->ensurePolished();
    frame_->layout->activate();
    QPixmap shot = frame_->grab();
    return shot.save(detail::ToQ(pngPath), "PNG");
}

QWidget* TForm::ClientHandle() const { return widget_; }
QWidget* TForm::FrameHandle() const { return frame_; }

// 'TForm::DoCreate()' - OnCreate; an error ends the handler, the form stays.
void TForm::DoCreate()
{
    if (!OnCreate)
        return;
    if (Application)
        Application->Guard([this] { OnCreate(this); });
    else
        OnCreate(this);
}

// ---- TApplication ----

// 'TApplication::TApplication()' - the Qt application in the Fusion style with DejaVu Sans
// 8 points, the program's icon, and the program file's name as title. The thread of the
// message loop takes short scheduler turns: it waits for a message most of the time, and one
// that comes while another program runs on its processor (a launcher it has just started, which
// loads for a millisecond) is handled at once instead of at the end of that program's turn.
TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr)
{
    if (Application)
        throw std::logic_error("only one application object may exist");
    win::AskShortTurns();
    d_ = std::make_unique<TApplicationPrivate>(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QApplication::setFont(detail::ToQFont(TFont{}));
    QApplication::setQuitOnLastWindowClosed(false);
    title_ = win::ProgramFileName();
    Application = this;
    SetIcon(TPicture::ProgramIcon());

    // The local time's zone is looked at once per turn of the loop (platform/win/clock.h).
    win::AnnounceLoopTurns(true);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, qApp,
                     [] { win::NewLoopTurn(); });
}

// 'TApplication::~TApplication()' - frees the forms, then the Qt application.
TApplication::~TApplication()
{
    DestroyComponents();
    forms_.clear();
    mainForm_ = nullptr;
    Application = nullptr;
    win::AnnounceLoopTurns(false);
    d_.reset();
}

std::string TApplication::Title() const { return title_; }
void TApplication::SetTitle(const std::string& title) { title_ = title; }
TPicture TApplication::Icon() const { return d_->icon; }

void TApplication::SetIcon(const TPicture& icon)
{
    d_->icon = icon;
    if (icon.Pixmap())
        QApplication::setWindowIcon(QIcon(*icon.Pixmap()));
}

UINT TApplication::CmdShow() const { return win::StartShowState(); }

void TApplication::FormCreated(TForm* form)
{
    if (!mainForm_)
        mainForm_ = form;
}

// 'TApplication::RegisterForm()' - a new form; the first one starts the WIN.INI watch.
void TApplication::RegisterForm(TForm* form)
{
    forms_.push_back(form);
    d_->WatchWinIni();
}

void TApplication::FormDestroyed(TForm* form)
{
    std::erase(forms_, form);
    if (activeForm_ == form)
        activeForm_ = nullptr;
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

bool TApplication::HasForm(const TForm* form) const
{
    return std::find(forms_.begin(), forms_.end(), form) != forms_.end();
}

void TApplication::MainFormClosed() { Terminate(); }

// 'TApplication::Run()' - the message loop of the program.
void TApplication::Run()
{
    if (!mainForm_ || terminated_)
        return;
    if (!mainForm_->Visible())
        mainForm_->Show();
    if (terminated_)
        return;
    TSessionEndWatch sessionEnd;   // SIGTERM and SIGINT close the main form
    QApplication::exec();
}

// 'TApplication::Terminate()' - ends Run (and any nested loop) after the current message.
void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// 'TApplication::HandleException()' - the error box for an exception that no handler caught.
void TApplication::HandleException(std::exception_ptr error)
{
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    try {
        ShowException(message);
    } catch (...) {
        std::fprintf(stderr, "%s: %s.\n", title_.c_str(), message.c_str());
    }
}

// 'TApplication::ShowException()' - the message followed by "." with a stop icon.
void TApplication::ShowException(const std::string& message)
{
    vcl::MessageBox(message + ".", title_, MB_OK | MB_ICONSTOP);
}

// 'TApplication::Guard()' - runs a handler; what it lets out goes to the error box.
void TApplication::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    return vcl::MessageBox(text, caption.empty() ? title_ : caption, flags);
}

// ---- TScreen ----

int TScreen::Width() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() : 0;
}

int TScreen::Height() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

TForm* TScreen::ActiveForm() const { return Application ? Application->ActiveForm() : nullptr; }

// 'WaitUntil()' - messages handled until the predicate holds or the time is up. Each pass waits
// for a message, at most kPollMs; the messages are handled also once the application has been
// told to end (a nested loop returns at once then, and what the program still does after its
// end, a closed connection's last bytes among it, would never be seen).
bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    constexpr int kPollMs = 5;
    QElapsedTimer clock;
    clock.start();
    QTimer pass;
    pass.setSingleShot(true);
    while (!predicate()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        pass.start(kPollMs);   // wakes the wait below at the latest
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace vcl

// The end of the program by a signal: SIGTERM and SIGINT close the main form through the
// message loop, without its close question.
#include "platform/vcl/session_end.h"
#include "platform/vcl/forms.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vcl {

namespace {

// Write end of the pipe that carries a signal into the message loop.
int signalPipe = -1;

// Set while the main form closes because of a signal.
bool closingOnSignal = false;

// 'NoteSignal()' - the signal handler: one byte into the pipe, then the next signal is fatal.
void NoteSignal(int signalNumber)
{
    if (signalPipe >= 0) {
        char byte = static_cast<char>(signalNumber);
        [[maybe_unused]] ssize_t n = write(signalPipe, &byte, 1);
    }
    signal(signalNumber, SIG_DFL);
}

}  // namespace

// 'EndRequestedBySignal()' - whether the close in progress comes from a signal.
bool EndRequestedBySignal()
{
    return closingOnSignal;
}

// 'TSessionEndWatch::TSessionEndWatch()' - catches SIGTERM and SIGINT into the message loop.
TSessionEndWatch::TSessionEndWatch()
{
    if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalPipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { SessionEnds(); });
    struct sigaction action = {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// 'TSessionEndWatch::~TSessionEndWatch()' - gives both signals their default action again.
TSessionEndWatch::~TSessionEndWatch()
{
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signalPipe = -1;
    notifier_.reset();
    for (int fd : pipe_)
        if (fd >= 0)
            close(fd);
}

// 'TSessionEndWatch::SessionEnds()' - a signal came: the main form closes, its close query
// asking nothing.
void TSessionEndWatch::SessionEnds()
{
    char bytes[16];
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {}
    if (Application && Application->MainForm()) {
        closingOnSignal = true;
        Application->Guard([] { Application->MainForm()->Close(); });
        closingOnSignal = false;
    }
}

}  // namespace vcl

// The end of the program by a signal: SIGTERM and SIGINT close the program's main form, so its
// closing steps still run; nobody is at the window to answer a close question then.
#pragma once

#include <memory>

class QSocketNotifier;

namespace vcl {

// 'EndRequestedBySignal()' - true while the main form closes because of SIGTERM or SIGINT: a
// close query then asks no question and takes the answer as yes.
bool EndRequestedBySignal();

// 'TSessionEndWatch' - while it exists, the first SIGTERM or SIGINT closes the main form (close
// query and close events included); a further signal ends the program at once.
class TSessionEndWatch {
public:
    TSessionEndWatch();
    ~TSessionEndWatch();
    TSessionEndWatch(const TSessionEndWatch&) = delete;
    TSessionEndWatch& operator=(const TSessionEndWatch&) = delete;

private:
    void SessionEnds();

    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vcl

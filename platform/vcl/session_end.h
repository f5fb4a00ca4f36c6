// The end of the session: SIGTERM and SIGINT close the program's main form, as Windows closes
// its windows when the session ends, so the program's closing steps still run.
#pragma once

#include <memory>

class QSocketNotifier;

namespace vcl {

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

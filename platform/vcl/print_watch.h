// Watch on the host print system: printer list changes and the number of unfinished jobs
// reach every form as WM_WININICHANGE ("devices") and WM_SPOOLERSTATUS (status 0, job count).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vcl {

// 'TPrintSystemWatch' - asks the print system on a worker thread (its answers may take a
// moment) and posts each change to the message loop; the first answers are the baseline.
class TPrintSystemWatch {
public:
    TPrintSystemWatch();
    ~TPrintSystemWatch();
    TPrintSystemWatch(const TPrintSystemWatch&) = delete;
    TPrintSystemWatch& operator=(const TPrintSystemWatch&) = delete;

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool settingsRead_ = false;   // the worker has read the print system's settings
    std::thread worker_;
};

}  // namespace vcl

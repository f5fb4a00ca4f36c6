// A full disk for one process, without mounting one: while a FileSizeLimit lives, no file that
// this process writes grows past the limit, and a write beyond it fails (EFBIG, its signal
// ignored), as a write to a full disk does.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

// 'FileSizeLimit' - sets the process's file size limit (RLIMIT_FSIZE) and restores it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

}  // namespace testsupport

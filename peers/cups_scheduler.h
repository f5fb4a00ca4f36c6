// A private CUPS scheduler in a folder of its own, with queues whose jobs land as files: the
// print system that the tests and the benchmarks print to.
//
// Its configuration, spool, logs and a capture backend live in a temporary directory (mode
// 0755, so that backends running as the user lp can enter it); it listens on a socket there
// and on a loopback port. It runs backends as lp, so it needs root.
#pragma once

#include <string>
#include <vector>

namespace printpeer {

// 'CapturedJob' - one job as the capture backend wrote it.
struct CapturedJob {
    int id = 0;
    std::string title;
    std::string bytes;
};

class PrivateScheduler {
public:
    PrivateScheduler() = default;
    ~PrivateScheduler() { Stop(); }
    PrivateScheduler(const PrivateScheduler&) = delete;
    PrivateScheduler& operator=(const PrivateScheduler&) = delete;

    // 'Start()' - makes the directory, starts cupsd listening on 'port' of 127.0.0.1 too, and
    // points this process and its children at it (CUPS_SERVER); it goes down with this process.
    // False, with the reason, without root, without cupsd or when it does not come up.
    bool Start(int port, std::string* whyNot);

    // 'Stop()' - ends the scheduler and removes its directory (again: nothing).
    void Stop();

    bool Running() const { return pid_ > 0; }
    const std::string& dir() const { return dir_; }
    const std::string& server() const { return socket_; }   // the CUPS_SERVER value
    int port() const { return port_; }

    // 'Tool()' - runs one of the CUPS client tools (lpadmin, lpstat, ...) against this
    // scheduler; true when it exits with 0. 'out' gets its standard output and error.
    bool Tool(const std::vector<std::string>& argv, std::string* out = nullptr) const;

    // 'AddQueue()' - a raw queue whose jobs land, byte for byte, in OutputDir(name) (an earlier
    // queue of that name loses its captured jobs); a failing job is aborted at once. 'info' is
    // the printer description.
    bool AddQueue(const std::string& name, const std::string& info = "") const;

    // 'OutputDir()' - where the capture backend writes the queue's jobs.
    std::string OutputDir(const std::string& name) const { return dir_ + "/out/" + name; }

    // 'Jobs()' - the jobs captured for the queue so far, in order of their job numbers.
    std::vector<CapturedJob> Jobs(const std::string& name) const;

private:
    std::string dir_;
    std::string socket_;
    int port_ = 0;
    int pid_ = -1;
};

}  // namespace printpeer

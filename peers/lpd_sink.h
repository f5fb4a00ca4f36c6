// An LPD receiver on loopback for benchmarks and tests: it answers every step of a print job
// as an RFC 1179 server does and writes each received file to a folder, as fast as it can.
//
// It runs on a thread of its own (one poll loop for the listener and its connections). A job
// counts once its connection has ended after at least one data file, every file complete and
// followed by 0x00; the files of any other connection are removed again. A query command is
// answered with one text line, any other command by closing the connection.
#pragma once

#include "peers/loopback_listener.h"
#include "peers/lpd_stream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lpdpeer {

// 'SinkCounts' - what the receiver has taken so far.
struct SinkCounts {
    std::uint64_t connections = 0;
    std::uint64_t jobs = 0;        // complete jobs
    std::uint64_t discarded = 0;   // connections that ended with an incomplete job
    std::uint64_t dataBytes = 0;   // bytes of the data files of complete jobs
};

class LpdSink {
public:
    // 'folder' - where the files go, as <folder>/<job>-<name>: the connection's number (from
    // 1, six digits) and the name of its subcommand line, reduced to letters, digits, '.', '-'
    // and '_'.
    explicit LpdSink(std::string folder);
    ~LpdSink();
    LpdSink(const LpdSink&) = delete;
    LpdSink& operator=(const LpdSink&) = delete;

    int port() const { return loop_.port(); }
    SinkCounts Counts() const;

    // 'WaitForJobs()' - blocks until 'jobs' complete jobs are counted; false when time ran out.
    bool WaitForJobs(std::uint64_t jobs, std::chrono::milliseconds timeout) const;

    // 'FilePath()' - where the receiver put the named file of the given connection.
    std::string FilePath(std::uint64_t connection, const std::string& name) const;

private:
    struct Receiver;
    void Run();
    void Accept();
    bool ReadFrom(Receiver& receiver);
    bool TakePiece(Receiver& receiver, const LpdPiece& piece);
    void End(Receiver& receiver);

    std::string folder_;
    LoopbackListener loop_;
    std::vector<char> buffer_;   // one read
    std::vector<std::unique_ptr<Receiver>> receivers_;   // the loop's own

    mutable std::mutex mutex_;   // guards counts_
    mutable std::condition_variable changed_;
    SinkCounts counts_;
};

}  // namespace lpdpeer

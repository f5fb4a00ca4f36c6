// The real TARNWICK program as the server of a client test: in a drive and folder of its own,
// offscreen, with queue lp whose launcher records each job.
#pragma once

#include "tests/support/background_program.h"
#include "tests/support/recording_program.h"
#include "tests/support/test_support.h"

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

// 'Tarnwick' - the server on a free port, queue lp with a launcher that records each job (no
// banner page, no form feed: the data stays as sent); debug level 2, so its trace shows the
// bytes of each read at once.
class Tarnwick {
public:
    static constexpr std::chrono::milliseconds kStartTime{10000};   // until it listens

    Tarnwick()
        : port_(testsupport::FreePort()),
          folders_(MakeFolders(drive_)),
          launcher_(drive_ / "LPD/record.sh", drive_ / "record")
    {
        testsupport::WriteFile(cwd_ / "tarnwick.ini",
                  "[server]\r\nport=" + std::to_string(port_) +
                      "\r\nspooldir=C:\\SPOOL\r\nshowclosedialog=0\r\ndebug=2\r\n"
                      "[queue1]\r\nname=lp\r\nlaunch=C:\\LPD\\record.sh\r\ndriver=Office Laser 4\r\nport=LPT1:\r\n"
                      "banner=0\r\nffattheend=0\r\n");
        program_ = std::make_unique<testsupport::BackgroundProgram>(
            std::vector<std::string>{testsupport::Program("tarnwick")}, cwd_.path(),
            std::map<std::string, std::string>{{"WIN16_DRIVE_C", drive_.path()}, {"WIN16_NOTICES", "stderr"},
                                               {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", cwd_.path()}});
    }
    int port() const { return port_; }
    bool WaitListening() { return testsupport::WaitUntil([&] { return testsupport::Accepts(port_); }, kStartTime); }
    const testsupport::RecordingProgram& launcher() const { return launcher_; }
    std::string Trace() const { return testsupport::ReadFile(drive_ / "SPOOL/debug.log"); }
    std::string Errors() const { return program_->Errors(); }

private:
    // 'MakeFolders()' - the spool folder and the launcher's folder on the server's drive.
    static bool MakeFolders(const testsupport::TempDir& drive)
    {
        return ::mkdir((drive / "SPOOL").c_str(), 0755) == 0 && ::mkdir((drive / "LPD").c_str(), 0755) == 0;
    }

    testsupport::TempDir drive_;   // the server's drive C:
    testsupport::TempDir cwd_;     // its current folder, with tarnwick.ini
    int port_;
    bool folders_;
    testsupport::RecordingProgram launcher_;
    std::unique_ptr<testsupport::BackgroundProgram> program_;
};

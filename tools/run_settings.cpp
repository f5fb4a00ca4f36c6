// The settings that tools/run starts the programs with, read and written by the programs' own
// settings code, so that what tools/run announces is what TARNWICK does.
//
//   run_settings server
//       finds tarnwick.ini as TARNWICK does (the current directory first) and prints the port it
//       listens on, its spool directory as a host path and each defined queue with its printer,
//       one tab-separated line each: "port\t515", "spool\t/home/.../SPOOL", "queue\tlp\tPDF".
//   run_settings client USER PORT QUEUE
//       reads the ebbstone.ini that EBBSTONE finds, sets the user name, the server's port and
//       queue, the banner page and the mail off, and saves it as the setup dialog's Save does.
// Exit code 0, or 1 with a line on standard error.
#include "client/settings.h"
#include "platform/win/paths.h"
#include "server/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr char kServerCommand[] = "server";
constexpr char kClientCommand[] = "client";
constexpr int kClientWords = 5;   // the program, "client", the user, the port and the queue

// 'ReportServer()' - the port, spool directory and queues of the tarnwick.ini TARNWICK finds.
int ReportServer()
{
    if (!OpenSettings()) {
        std::fprintf(stderr, "run_settings: no %s on the search path\n", kSettingsFileName);
        return kFailed;
    }
    ReadServerPort();
    ReadSpoolDir();
    LoadQueues();
    // The socket takes the port as WinSock does, as an unsigned 16-bit number.
    std::printf("port\t%u\n", static_cast<unsigned>(static_cast<std::uint16_t>(ServerPort)));
    std::printf("spool\t%s\n", win::HostPath(SpoolDir).c_str());
    for (int q = 1; q <= kQueueCount; ++q)
        if (!QueueTable[q].name.empty())
            std::printf("queue\t%s\t%s\n", QueueTable[q].name.c_str(), QueueTable[q].driver.c_str());
    return kDone;
}

// 'PrepareClient()' - the client's copy for this machine's user and this server, saved.
int PrepareClient(const std::string& user, const std::string& port, const std::string& queue)
{
    if (!OpenClientSettings()) {
        std::fprintf(stderr, "run_settings: no %s on the search path\n", kClientSettingsFileName);
        return kFailed;
    }
    ReadClientSettings();
    ClientSettings.user = user;
    ClientSettings.port = static_cast<std::int16_t>(std::strtol(port.c_str(), nullptr, 10));
    ClientSettings.queue = queue;
    ClientSettings.printbannerpage = false;
    ClientSettings.mailwhenprinted = false;
    if (!SaveClientSettings()) {
        std::fprintf(stderr, "run_settings: cannot write %s\n", ClientSettingsPath.c_str());
        return kFailed;
    }
    return kDone;
}

}  // namespace

// 'main()' - run_settings server | run_settings client USER PORT QUEUE.
int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == kServerCommand && argc == 2)
        return ReportServer();
    if (command == kClientCommand && argc == kClientWords)
        return PrepareClient(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: run_settings server | run_settings client USER PORT QUEUE\n");
    return kFailed;
}

// Watch on the host print system, feeding the two Windows notifications of printers and jobs.
#include "platform/vcl/print_watch.h"
#include "platform/vcl/notifications.h"
#include "platform/win/environment_guard.h"
#include "platform/win/printing.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cups/cups.h>

#include <chrono>
#include <exception>

namespace vcl {

// Time between two questions to the print system.
constexpr std::chrono::milliseconds kPrintWatchInterval{1000};

// Section name that a printer list change announces.
constexpr const char* kDevicesSection = "devices";

// Status value of WM_SPOOLERSTATUS that carries the number of jobs left.
constexpr int kJobStatus = 0;

// 'TPrintSystemWatch()' - starts the worker and waits until it has read its environment. When
// no thread can be made (a process limit reached) the program runs on without the two
// notifications.
TPrintSystemWatch::TPrintSystemWatch()
{
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::exception&) {
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return settingsRead_; });
}

// 'ReadPrintSystemSettings()' - the print system's client settings of this thread (server,
// user, encryption, port): libcups reads them from the environment once per thread. Reading
// them while the constructor waits makes them the settings the program had when its first
// form came. Only local files and the environment are read.
static void ReadPrintSystemSettings()
{
    cupsServer();
    cupsUser();
    cupsEncryption();
    ippPort();
}

// 'PrintSystemAnswers' - what the print system answers at one look.
struct PrintSystemAnswers {
    std::string printers;   // the printer list's signature, "" without an answer
    int jobs;               // unfinished jobs, -1 without an answer
};

// 'AskPrintSystem()' - one look at the print system. libcups and the C library read the
// environment at any moment of such a call (a connection's error text, the time zone of a
// request's date), so the environment is held unchanged while it runs.
static PrintSystemAnswers AskPrintSystem()
{
    win::EnvironmentReading reading;
    return {win::PrinterListSignature(), win::UnfinishedJobCount()};
}

TPrintSystemWatch::~TPrintSystemWatch()
{
    if (!worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

// 'TPrintSystemWatch::Run()' - the worker: compare each answer with the one before and post the
// notification of what changed to the message loop's thread.
void TPrintSystemWatch::Run()
{
    {
        win::EnvironmentReading reading;
        ReadPrintSystemSettings();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settingsRead_ = true;
    }
    wake_.notify_all();
    PrintSystemAnswers last = AskPrintSystem();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kPrintWatchInterval, [this] { return stopping_; })) {
        lock.unlock();
        PrintSystemAnswers now = AskPrintSystem();
        if (!now.printers.empty() && now.printers != last.printers) {
            last.printers = now.printers;
            QMetaObject::invokeMethod(qApp, [] { PostWinIniChange(kDevicesSection); }, Qt::QueuedConnection);
        }
        if (now.jobs >= 0 && now.jobs != last.jobs) {
            last.jobs = now.jobs;
            QMetaObject::invokeMethod(qApp, [jobs = now.jobs] { PostSpoolerStatus(kJobStatus, jobs); },
                                      Qt::QueuedConnection);
        }
        lock.lock();
    }
}

}  // namespace vcl

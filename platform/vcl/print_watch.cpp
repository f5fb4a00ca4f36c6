// Watch on the host print system, feeding the two Windows notifications of printers and jobs.
#include "platform/vcl/print_watch.h"
#include "platform/vcl/notifications.h"
#include "platform/win/printing.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cups/cups.h>

#include <chrono>

namespace vcl {

// Time between two questions to the print system.
constexpr std::chrono::milliseconds kPrintWatchInterval{1000};

// Section name that a printer list change announces.
constexpr const char* kDevicesSection = "devices";

// Status value of WM_SPOOLERSTATUS that carries the number of jobs left.
constexpr int kJobStatus = 0;

// 'TPrintSystemWatch()' - starts the worker and waits until it has read its environment.
TPrintSystemWatch::TPrintSystemWatch() : worker_([this] { Run(); })
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return settingsRead_; });
}

// 'ReadPrintSystemSettings()' - the print system's client settings of this thread (server,
// user, encryption, port): libcups reads them from the environment once per thread. Reading
// them here, while the constructor waits, keeps that read from racing with a change of the
// environment on the main thread. Only local files and the environment are read.
static void ReadPrintSystemSettings()
{
    cupsServer();
    cupsUser();
    cupsEncryption();
    ippPort();
}

TPrintSystemWatch::~TPrintSystemWatch()
{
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
    ReadPrintSystemSettings();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settingsRead_ = true;
    }
    wake_.notify_all();
    std::string printers = win::PrinterListSignature();
    int jobs = win::UnfinishedJobCount();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kPrintWatchInterval, [this] { return stopping_; })) {
        lock.unlock();
        std::string nowPrinters = win::PrinterListSignature();
        int nowJobs = win::UnfinishedJobCount();
        if (!nowPrinters.empty() && nowPrinters != printers) {
            printers = nowPrinters;
            QMetaObject::invokeMethod(qApp, [] { PostWinIniChange(kDevicesSection); }, Qt::QueuedConnection);
        }
        if (nowJobs >= 0 && nowJobs != jobs) {
            jobs = nowJobs;
            QMetaObject::invokeMethod(qApp, [nowJobs] { PostSpoolerStatus(kJobStatus, nowJobs); },
                                      Qt::QueuedConnection);
        }
        lock.lock();
    }
}

}  // namespace vcl

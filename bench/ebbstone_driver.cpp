// EBBSTONE for the client benchmark: the program's main window and setup dialog, created as its
// main block creates them, on its message loop, driven as a user drives it: each line of
// standard input is a file, which goes into the file field, and LP&R is pressed. When the job
// has ended the driver answers on standard output with "ok" or "fail" and the peak resident
// memory of the job in kB. Settings: ebbstone.ini of the current directory.
#include "client/umain.h"
#include "client/usetup.h"
#include "platform/vcl/vcl.h"

#include <QTimer>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr char kPrintedOk[] = "Printed Ok!";   // the memo's last line after a job the server took

bool gFailed = false;   // a message box came during the job

// 'ResetPeak()' - starts the peak resident memory anew (Linux: 5 into clear_refs).
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// 'PeakKb()' - the peak resident memory since the last reset.
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

void NextJob();

// 'JobEnded()' - answers for the job that has ended, then takes the next.
void JobEnded(bool ok)
{
    std::printf("%s %ld\n", ok ? "ok" : "fail", PeakKb());
    std::fflush(stdout);
    QTimer::singleShot(0, NextJob);
}

// 'NextJob()' - the next file from standard input into the file field, and LP&R; the end of
// the input closes the window, which ends the program.
void NextJob()
{
    std::string path;
    if (!std::getline(std::cin, path)) {
        FMain->Close();
        return;
    }
    gFailed = false;
    ResetPeak();
    FMain->EFile->SetText(path);
    FMain->BLpr->Click();
    if (FMain->BLpr->Enabled() && !FMain->ClientSocket1->Connected())
        JobEnded(false);   // the start refused it (a notice came)
}

}  // namespace

// 'main()' - the client's window on its loop, fed from standard input.
int main(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    vcl::Application->CreateForm(FMain);
    vcl::Application->CreateForm(FSetup);

    // A job ends with "Printed Ok!" in the memo, or with a message box.
    vcl::SetMessageBoxHook([](const vcl::MessageBoxRequest& box) {
        std::fprintf(stderr, "ebbstone: %s\n", box.Text.c_str());
        if (!gFailed) {
            gFailed = true;
            QTimer::singleShot(0, [] { JobEnded(false); });
        }
        return vcl::IDOK;
    });
    FMain->memorec->OnChange = [](vcl::TObject*) {
        if (gFailed || FMain->memorec->Lines().Count() == 0)
            return;
        vcl::TStrings& lines = FMain->memorec->Lines();
        if (lines[lines.Count() - 1] == kPrintedOk)
            QTimer::singleShot(0, [] { JobEnded(true); });
    };
    QTimer::singleShot(0, NextJob);
    vcl::Application->Run();
    return 0;
}

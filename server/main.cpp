// Main block of TARNWICK, the LPD server: one instance, the main window and the setup dialog.
#include "platform/vcl/vcl.h"
#include "server/umain.h"
#include "server/usetup.h"

// 'main()' - raises a running instance and ends, or runs the server until its window closes.
int main(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    if (vcl::PreviousInstanceRunning()) {
        vcl::BringPreviousInstanceToTop();
        return 0;
    }
    vcl::Application->SetTitle("tarnwick");
    vcl::Application->CreateForm(FMain);
    vcl::Application->CreateForm(FSetup);
    vcl::Application->Run();
    return 0;
}

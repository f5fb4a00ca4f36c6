// Main block of EBBSTONE, the LPD client: the main window and the setup dialog, then the loop.
#include "client/umain.h"
#include "client/usetup.h"
#include "platform/vcl/vcl.h"

// 'main()' - runs the client until its main window closes. No title is set, so message boxes
// carry the program's file name, and nothing checks for another running instance.
int main(int argc, char** argv)
{
    vcl::TApplication application(argc, argv);
    vcl::Application->CreateForm(FMain);
    vcl::Application->CreateForm(FSetup);
    vcl::Application->Run();
    return 0;
}

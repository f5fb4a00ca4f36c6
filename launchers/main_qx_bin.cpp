// QX_BIN: hands a received job unchanged to the print spooler.
#include "launchers/launcher_frame.h"

int main(int argc, char** argv) { return LauncherMain(LauncherKind::QxBin, CommandLineOf(argc, argv)); }

// QX_COOK: converts a received text job's line ends and tabs, then hands it to the print spooler.
#include "launchers/launcher_frame.h"

int main(int argc, char** argv) { return LauncherMain(LauncherKind::QxCook, CommandLineOf(argc, argv)); }

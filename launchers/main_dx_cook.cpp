// DX_COOK: converts a received text job's line ends and tabs, then prints it through the pass-through escape.
#include "launchers/launcher_frame.h"

int main(int argc, char** argv) { return LauncherMain(LauncherKind::DxCook, CommandLineOf(argc, argv)); }

// DX_BIN: prints a received job's bytes unchanged through the printer driver's pass-through escape.
#include "launchers/launcher_frame.h"

int main(int argc, char** argv) { return LauncherMain(LauncherKind::DxBin, CommandLineOf(argc, argv)); }

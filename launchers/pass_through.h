// Pass-through printing of DX_COOK and DX_BIN: the file's bytes unchanged to the printer
// through the driver's pass-through escape, then the file is deleted.
#pragma once

// 'PassThroughPrint()' - prints PrintFile on PrinterName at PortName and, after a completed
// transfer, closes the log and deletes the file. Ends the launcher (exit code 0, or 1 when the
// log fails).
[[noreturn]] void PassThroughPrint();

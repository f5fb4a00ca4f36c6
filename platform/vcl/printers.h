// The printer list: the installed printers as "device on port" entries.
#pragma once

#include <string>

namespace vcl {

class TStringList;

// 'TPrinter' - Printers() lists every installed printer once per port, in the order of
// WIN.INI's [devices] section (entries written there, then the print system's printers):
// "Office Laser 3 on LPT1:". Each call reads the system anew.
class TPrinter {
public:
    TStringList Printers() const;
};

// 'Printer()' - the one printer object.
TPrinter* Printer();

}  // namespace vcl

// The printer word of a launcher's command line: the launchers split their command line at every
// blank, so the server writes each blank of a printer name as '$' and the launcher turns it back.
#pragma once

#include "shared/text_bytes.h"

#include <string>

constexpr char kBlankInPrinterName = '$';   // stands for a blank of a printer name

// 'PrinterNameToWord()' - every blank of a printer name written as '$', in place.
inline void PrinterNameToWord(std::string& name)
{
    for (char& c : name)
        if (c == kBlank)
            c = kBlankInPrinterName;
}

// 'WordToPrinterName()' - every '$' of a printer word turned back into a blank, in place.
inline void WordToPrinterName(std::string& word)
{
    for (char& c : word)
        if (c == kBlankInPrinterName)
            c = kBlank;
}

// GDI printing and the print spooler of Windows 3.1, on the host's CUPS scheduler.
//
// A printer port "CUPS:queue" names the CUPS queue "queue" (the prefix in any letter case).
// A device context on such a port, whose queue exists, supports the pass-through escape: the
// document's blocks go to CUPS as one raw job, unchanged and in order. Any other port has no
// raw path: the support question answers 0 and no document can be started.
//
// For tests, WIN16_PRINT_TRACE may name a host file to which every document call appends one
// line ("CreateDC device,port", "StartDoc name", "PASSTHROUGH n", "EPSPRINTING 1", "EndDoc",
// "AbortDoc", "SpoolFile printer,port").
#pragma once

#include "platform/win/types.h"

#include <string>

// 'PrinterDC' - the state behind a printer device context (defined by the stand-in).
struct PrinterDC;
using HDC = PrinterDC*;

// Escape numbers.
constexpr int QUERYESCSUPPORT = 8;   // input: the 16-bit escape number asked about
constexpr int PASSTHROUGH = 19;      // input: 16-bit count (low byte first), then the bytes
constexpr int EPSPRINTING = 33;      // input: 16-bit 1 (on) or 0 (off)

// Spooler results: failures of SpoolFile, StartDoc, EndDoc and the pass-through escape.
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;
constexpr int SP_OUTOFDISK = -4;
constexpr int SP_OUTOFMEMORY = -5;
constexpr int SP_NOTREPORTED = 0x4000;

// 'DOCINFO' - the document that StartDoc opens.
struct DOCINFO {
    int cbSize;            // size of this record
    LPCSTR lpszDocName;    // name of the document, shown with the job
    LPCSTR lpszOutput;     // output file, or null (the printer); files are not supported here
};

// 'CreateDC()' - a device context for the printer 'device' on 'port'; the driver name and the
// initialisation data are not used. Null only when device or port is null.
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR port, const void* initData);

// 'Escape()' - QUERYESCSUPPORT gives 1 for a supported escape and 0 otherwise; PASSTHROUGH
// sends the block (the count in the record; inputSize is not used) and gives the count sent or
// SP_ERROR; EPSPRINTING gives 1 (a raw queue adds no header of its own). Other escapes give 0.
int Escape(HDC dc, int escape, int inputSize, LPCSTR input, void* output);

// 'StartDoc()' - opens the raw job on the queue; a positive job number, or SP_ERROR.
int StartDoc(HDC dc, const DOCINFO* info);

// 'EndDoc()' - hands the job over for printing (an empty document is withdrawn, as there is
// nothing to print); a positive value, or SP_ERROR.
int EndDoc(HDC dc);

// 'AbortDoc()' - withdraws the open document; a positive value, or SP_ERROR.
int AbortDoc(HDC dc);

// 'DeleteDC()' - releases the device context (an open document is withdrawn first).
BOOL DeleteDC(HDC dc);

// 'SpoolFile()' - hands the file, unchanged, with the job title to the queue of 'port' and
// gives the job's handle, a 16-bit value that is never a failure value above (0, -1 to -5 as a
// signed value, SP_NOTREPORTED); an unknown queue, no scheduler, an unreadable file or a
// document that did not go out whole give SP_ERROR (as a 16-bit value) and leave the file to
// the caller. After a successful hand-off the file belongs to the spooler, which deletes it
// once the job has printed or was withdrawn (see GetModuleUsage).
WORD SpoolFile(LPCSTR printer, LPCSTR port, LPCSTR jobTitle, LPCSTR file);

// 'GetModuleUsage()' - for a handle of SpoolFile: 1 while its job is pending, held or
// processing, else 0 (also when the scheduler cannot be asked). 0 for any other value. The
// first answer of 0 for a job that has completed or was cancelled deletes the file it was
// handed; an aborted job, and a job whose end cannot be learned, keep it.
int GetModuleUsage(WORD module);

// 'MSG' - a message of the task's queue.
struct MSG {
    UINT hwnd;
    UINT message;
    WORD wParam;
    LONG lParam;
    DWORD time;
    LONG pt;
};

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// 'PeekMessage()' - a windowless task receives no messages: lets other programs run for a
// short moment and gives FALSE_.
BOOL PeekMessage(MSG* msg, UINT hwnd, UINT firstMessage, UINT lastMessage, UINT removeFlag);
BOOL TranslateMessage(const MSG* msg);
LONG DispatchMessage(const MSG* msg);

namespace win {

// 'UnfinishedJobCount()' - the number of jobs of the print system not yet completed (pending,
// held, processing or stopped), or -1 when the scheduler cannot be asked.
int UnfinishedJobCount();

// 'PrinterListSignature()' - a text that changes when the print system's list of printers
// changes, also to no printers at all; empty only when the scheduler cannot be asked.
std::string PrinterListSignature();

}  // namespace win

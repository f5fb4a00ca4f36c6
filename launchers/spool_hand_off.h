// Spooler hand-off of QX_COOK and QX_BIN: the file to the print spooler, one log line.
#pragma once

// 'JobTitle' - what follows "Printing " in the title of a spooled job.
enum class JobTitle {
    FullPath,    // the full path of the file (QX_COOK)
    Directory,   // the directory part of the path, up to its last backslash or colon (QX_BIN)
};

// 'SpoolToPrinter()' - hands PrintFile to the spooler for PrinterName at PortName, waits while
// the job is in use, and logs the outcome.
void SpoolToPrinter(JobTitle title);

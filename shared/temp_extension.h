// The extension of the temporary file that takes a file's place once it is complete: the banner
// page's beside a job's data file, the text conversion's beside the file it converts. Those left
// in the spool directory are old spool files that a start with deleteoldfiles removes.
#pragma once

constexpr char kTempExtension[] = ".tmp";

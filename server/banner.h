// Banner page: big letters and job facts from the control file, put in front of a job's data.
#pragma once

#include "platform/win/types.h"

#include <string_view>

// 'BannerResult' - what became of one banner page.
enum class BannerResult {
    Written,             // the data file now starts with the page
    ControlUnreadable,   // the control file could not be opened or read: data file unchanged
    TemporaryFailed,     // the temporary file could not be created or completely written
    DataUnreadable,      // the data file could not be opened or read: data file unchanged
    ReplaceFailed,       // the temporary file could not take the data file's path
};

// 'BannerJob' - the files and texts one banner page is made from.
struct BannerJob {
    std::string_view controlPath;   // the received control file, complete and closed
    std::string_view dataPath;      // the received data file (".dat"), complete and closed
    std::string_view queueName;     // the queue's name as the queue table spells it
    std::string_view fontPath;      // banner.txt
    std::string_view printedAt;     // the date and time of printing, as the page shows them
};

// 'MakeBannerPage()' - writes page and data into the temporary file beside the data file and
// only then lets it take the data file's path; on any failure the data file stays as received
// and no temporary file is left behind.
BannerResult MakeBannerPage(const BannerJob& job);

// 'WriteBigText()' - appends the big-letter rendering of at most 10 characters of text (up to a
// NUL) to an open file: seven rows and one empty line. Writes nothing when the font file does not
// exist. False when a write fails.
bool WriteBigText(HFILE file, std::string_view text, std::string_view fontPath);

// 'BannerResultText()' - the words a log or trace line gives a result.
const char* BannerResultText(BannerResult result);

// The steps of a print job as a scripted server answers them, and what the client shows of
// them: for the job tests with and without a window and the client fuzz target.
#pragma once

#include "tests/support/lpd_script.h"

#include <cstddef>
#include <string>
#include <vector>

namespace jobtest {

inline constexpr char kRefused[] = "The server dont accept your printer job!";
inline constexpr char kPrintedOk[] = "Printed Ok!";

// The steps of a job as the server sees them.
enum Step { kCommandStep, kControlLineStep, kControlFileStep, kDataLineStep, kDataFileStep };
inline constexpr std::size_t kSteps = 5;

// 'Script()' - 0x00 at every step but one, which gets the answer.
inline testsupport::LpdScript Script(int step, const testsupport::LpdAnswer& answer)
{
    testsupport::LpdScript script;
    script.steps.assign(kSteps, testsupport::LpdAnswer::Ack());
    script.steps[static_cast<std::size_t>(step)] = answer;
    return script;
}

// 'LongRefusal()' - a server's refusal of 100 KB: lines of different lengths, some longer
// than a memo line, each ended by CR LF.
inline std::string LongRefusal()
{
    constexpr std::size_t kSize = 100 * 1024;
    std::string text;
    for (int line = 0; text.size() < kSize; ++line)
        text += "queue lp: refused, line " + std::to_string(line) + std::string(line % 300, '.') + "\r\n";
    return text;
}

// 'MemoOf()' - a server's text as the memo shows it, whatever pieces it came in: lines ended by
// LF, each of at most 255 characters.
inline std::vector<std::string> MemoOf(const std::string& text)
{
    constexpr std::size_t kLineMax = 255;
    std::vector<std::string> lines{""};
    for (char byte : text) {
        if (byte == '\n') {
            lines.emplace_back();
            continue;
        }
        if (lines.back().size() == kLineMax)
            lines.emplace_back();
        lines.back() += byte;
    }
    return lines;
}

}  // namespace jobtest

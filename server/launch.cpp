// Launcher start: the LauncherCommandLine of a completed job and its start with WinExec.
#include "server/launch.h"

#include "platform/win/exec.h"
#include "shared/text_bytes.h"

#include <cstring>

namespace {

// 'AppendWord()' - appends a word (after a separator unless it is the first) to the line.
void AppendWord(char* target, size_t& length, std::string_view word, bool first) {
    if (!first) target[length++] = kBlank;   // one blank between two words
    std::memcpy(target + length, word.data(), word.size());
    length += word.size();
}

}  // namespace

bool BuildLauncherCommand(const LauncherWords& words, char (&target)[kLauncherLineMax + 1]) {
    const std::string_view parts[] = {words.launcher, words.printFile, words.printer, words.port,
                                      words.options};
    size_t total = 0;
    for (std::string_view part : parts) total += part.size();
    total += std::size(parts) - 1;   // one blank between each pair
    target[0] = 0;
    if (total > static_cast<size_t>(kLauncherLineMax)) return false;

    size_t length = 0;
    bool first = true;
    for (std::string_view part : parts) {
        AppendWord(target, length, part, first);
        first = false;
    }
    target[length] = 0;
    return true;
}

bool SplitsLauncherWord(std::string_view word) {
    for (char c : word)
        if (win::IsWordBreak(c)) return true;
    return false;
}

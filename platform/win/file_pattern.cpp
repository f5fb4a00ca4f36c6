// Windows file patterns against host file names, by DOS rules.
#include "platform/win/file_pattern.h"

#include "platform/win/exec.h"
#include "platform/win/text_case.h"

#include <string>
#include <vector>

namespace win {

namespace {

constexpr char kAnyRun = '*';           // any run of characters
constexpr char kAnyOne = '?';           // one character, or none where a name part ends
constexpr char kExtensionDot = '.';
constexpr char kPatternSeparator = ';';
constexpr std::string_view kPatternBlanks = " \t";

// 'MatchesLiterally()' - the pattern's wildcards and dots against the whole name, letter case aside.
// match[i * (m + 1) + j] tells whether name[i..] matches pattern[j..], worked out from the ends.
bool MatchesLiterally(std::string_view name, std::string_view pattern)
{
    const std::size_t n = name.size();
    const std::size_t m = pattern.size();
    std::vector<char> match((n + 1) * (m + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> char& { return match[i * (m + 1) + j]; };
    at(n, m) = 1;
    for (std::size_t j = m; j-- > 0;) {
        for (std::size_t i = n + 1; i-- > 0;) {
            const char p = pattern[j];
            const bool nameEnds = i == n;
            if (p == kAnyRun) {
                at(i, j) = at(i, j + 1) || (!nameEnds && at(i + 1, j));
            } else if (p == kAnyOne) {
                // At a dot or at the end the name part has ended: the '?' stands for its padding.
                at(i, j) = nameEnds || name[i] == kExtensionDot ? at(i, j + 1) : at(i + 1, j + 1);
            } else if (p == kExtensionDot && nameEnds) {
                // A name without an extension has an empty one: the dot stands for nothing.
                at(i, j) = at(i, j + 1);
            } else {
                at(i, j) = !nameEnds && UpperAZ(name[i]) == UpperAZ(p) && at(i + 1, j + 1);
            }
        }
    }
    return at(0, 0) != 0;
}

// 'WithoutTrailingDots()' - a host name without the dots it ends in: "NOTES." is NOTES to DOS.
std::string_view WithoutTrailingDots(std::string_view name)
{
    while (!name.empty() && name.back() == kExtensionDot)
        name.remove_suffix(1);
    return name;
}

}  // namespace

bool MatchesFilePattern(std::string_view name, std::string_view pattern)
{
    if (pattern.empty())
        return false;
    // "X.": names without an extension only.
    if (pattern.back() == kExtensionDot) {
        std::string_view stem = WithoutTrailingDots(name);
        return stem.find(kExtensionDot) == std::string_view::npos &&
               MatchesLiterally(stem, WithoutTrailingDots(pattern));
    }
    return MatchesLiterally(name, pattern);
}

bool MatchesFilePatterns(std::string_view name, std::string_view patterns)
{
    while (true) {
        std::size_t end = patterns.find(kPatternSeparator);
        std::string_view one = patterns.substr(0, end);
        std::size_t first = one.find_first_not_of(kPatternBlanks);
        if (first != std::string_view::npos) {
            one = one.substr(first, one.find_last_not_of(kPatternBlanks) - first + 1);
            if (MatchesFilePattern(name, one))
                return true;
        }
        if (end == std::string_view::npos)
            return false;
        patterns.remove_prefix(end + 1);
    }
}

bool MatchesHostFile(std::string_view hostName, bool executable, std::string_view patterns)
{
    if (MatchesFilePatterns(hostName, patterns))
        return true;
    bool hasExtension = WithoutTrailingDots(hostName).find(kExtensionDot) != std::string_view::npos;
    return executable && !hasExtension &&
           MatchesFilePatterns(std::string(WithoutTrailingDots(hostName)) + kProgramExtension, patterns);
}

}  // namespace win

// The control file builder: the RFC 1179 control file and the cfA / dfA names of a job.
#include "client/control_file.h"

#include "client/settings.h"
#include "shared/settings_values.h"

#include <algorithm>
#include <cstring>
#include <iterator>

std::string FileToPrint;
std::string ShortHost;
std::int16_t JobNumber = -1;
std::string ControlFileName;
std::string DataFileName;
char ControlBuffer[kControlBufferSize];
std::int32_t ControlLength = 0;

namespace {

constexpr char kUnknownUser[] = "unknown";    // the user of a job without a user setting
constexpr char kOneBlank[] = " ";
constexpr char kControlPrefix[] = "cfA";
constexpr char kDataPrefix[] = "dfA";
constexpr std::size_t kJobNumberDigits = 3;
constexpr char kPathSeparators[] = "\\:/";    // what ends a directory part of a path

// Letters of the control file's lines (RFC 1179).
constexpr char kHostLetter = 'H';
constexpr char kUserLetter = 'P';
constexpr char kClassLetter = 'C';
constexpr char kJobNameLetter = 'J';
constexpr char kBannerLetter = 'L';
constexpr char kSourceLetter = 'N';
constexpr char kUnlinkLetter = 'U';
constexpr char kMailLetter = 'M';
constexpr char kIndentLetter = 'I';
constexpr char kWidthLetter = 'W';
constexpr char kTitleLetter = 'T';
constexpr char kTroffFontLetters[] = {'1', '2', '3', '4'};   // R, I, B and S fonts

// The format blocks by fileformat: the filter letter of the data file's line, and which of
// the indent, title, width and troff font lines go with it.
struct FormatBlock {
    char filter;
    bool indent;
    bool title;
    bool width;
    bool troffFonts;
};
constexpr FormatBlock kFormatBlocks[] = {
    {'c', false, false, false, false},   // 0 CIFplot (Caltech)
    {'d', false, false, false, false},   // 1 DVI (TeX filter)
    {'f', true, false, true, false},     // 2 Default formatted
    {'g', false, false, false, false},   // 3 Plot (Berkeley Unix plot)
    {'l', false, false, true, false},    // 4 Default formatted (literal)
    {'n', false, false, false, false},   // 5 Ditroff filter
    {'o', false, false, false, false},   // 6 Postscript output
    {'p', false, true, true, false},     // 7 /bin/pr filter
    {'r', false, false, false, false},   // 8 FORTRAN-style filter
    {'t', false, false, false, true},    // 9 troff filter: its fonts come before its line
    {'v', false, false, false, false},   // 10 Sun raster filter
};
constexpr int kFormatCount = sizeof kFormatBlocks / sizeof kFormatBlocks[0];

// The troff block (four fonts and t) is the longest, as the buffer's size assumes.
constexpr std::size_t kTroffBlock = 5 * ControlLineLength(kOperandMax);
static_assert(ControlLineLength(kOperandMax) + 2 * ControlLineLength(kNumberTextMax) <= kTroffBlock);   // f
static_assert(2 * ControlLineLength(kOperandMax) + ControlLineLength(kNumberTextMax) <= kTroffBlock);   // p

// 'AppendLine()' - one line: the letter, the operand (a counted text), LF.
void AppendLine(std::string& file, char letter, const std::string& operand)
{
    file += letter;
    file.append(operand, 0, kOperandMax);
    file += kLf;   // LF ends every line; no CR
}

// 'JobFileName()' - the prefix, JobNumber with zeros in front up to three characters, ShortHost;
// cut to a counted text.
std::string JobFileName(const char* prefix)
{
    std::string number = std::to_string(JobNumber);
    if (number.size() < kJobNumberDigits)
        number.insert(0, kJobNumberDigits - number.size(), '0');
    return CountedText(prefix + number + ShortHost);
}

}  // namespace

std::string MakeControlFileName()
{
    return JobFileName(kControlPrefix);
}

std::string MakeDataFileName()
{
    return JobFileName(kDataPrefix);
}

std::string SourceFileName(const std::string& path)
{
    std::string::size_type last = path.find_last_of(kPathSeparators);
    std::string name = last == std::string::npos ? path : path.substr(last + 1);
    return name.substr(0, kSourceNameMax);
}

std::int32_t BuildControlFile(char (&buffer)[kControlBufferSize])
{
    const TClientSettings& s = ClientSettings;

    // 1. The user of the job: "unknown" for an empty user or exactly one blank.
    std::string userOrUnknown = s.user.empty() || s.user == kOneBlank ? std::string(kUnknownUser) : s.user;

    // 2.-4. The lines of the job, those with a condition only when it holds.
    std::string file;
    AppendLine(file, kHostLetter, ShortHost);
    AppendLine(file, kUserLetter, userOrUnknown);
    if (!s.class_.empty())
        AppendLine(file, kClassLetter, s.class_);
    if (!s.jobname.empty())
        AppendLine(file, kJobNameLetter, s.jobname);
    if (s.printbannerpage)
        AppendLine(file, kBannerLetter, userOrUnknown);
    AppendLine(file, kSourceLetter, SourceFileName(FileToPrint));
    AppendLine(file, kUnlinkLetter, DataFileName);
    if (s.mailwhenprinted && userOrUnknown != kUnknownUser)
        AppendLine(file, kMailLetter, userOrUnknown);

    // 5. The format block of fileformat; any other value gives none.
    if (s.fileformat >= 0 && s.fileformat < kFormatCount) {
        const FormatBlock& block = kFormatBlocks[s.fileformat];
        if (block.troffFonts) {
            const std::string* fonts[] = {&s.troffrfont, &s.troffifont, &s.troffbfont, &s.troffsfont};
            for (std::size_t i = 0; i < std::size(fonts); ++i)
                if (!fonts[i]->empty())
                    AppendLine(file, kTroffFontLetters[i], *fonts[i]);
        }
        AppendLine(file, block.filter, DataFileName);
        if (block.indent)
            AppendLine(file, kIndentLetter, std::to_string(s.indent));
        if (block.title && !s.title.empty())
            AppendLine(file, kTitleLetter, s.title);
        if (block.width)
            AppendLine(file, kWidthLetter, std::to_string(s.width));
    }

    // 6. Into the buffer, which has room for the longest file the settings can give.
    std::size_t length = std::min(file.size(), kLongestControlFile);
    std::memcpy(buffer, file.data(), length);
    buffer[length] = '\0';
    return static_cast<std::int32_t>(length);
}

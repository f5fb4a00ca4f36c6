// Banner page: big letters and job facts from the control file, put in front of a job's data.
#include "server/banner.h"

#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "server/control_lines.h"
#include "server/slot_sizes.h"
#include "server/spool_files.h"
#include "shared/text_bytes.h"

#include <cstring>

namespace {

constexpr int kRuleLines = 4;             // rule lines of X at the top of the page
constexpr int kRuleWidth = 80;            // X characters of one rule line
constexpr int kGlyphSize = 7;             // rows and columns of one glyph
constexpr int kGlyphsPerBand = 8;         // characters side by side in one band of the font
constexpr int kFontLines = 84;            // 12 bands of 7 lines: the codes 32 to 127
constexpr int kFontColumns = kGlyphsPerBand * kGlyphSize;   // 56 columns a band needs
constexpr int kFirstGlyph = 32;           // code of the first glyph (the blank)
constexpr int kLastGlyph = 127;           // code of the last glyph
constexpr int kBigTextMax = 10;           // characters drawn of one big text
constexpr int kCellWidth = kGlyphSize + 1;   // a glyph and one blank column
constexpr int kValueMax = 254;            // a control-file value: a line less its letter
constexpr int kCopyBlock = 2000;          // block size of the data copy
constexpr char kUnknown[] = "Unknown";    // big text of an empty user or host

// Labels of the page, in the order of the rows.
constexpr char kDateLabel[] = "Printing date and time: ";
constexpr char kQueueLabel[] = "Queue: ";
constexpr char kHostLabel[] = "HOST: ";
constexpr char kUserLabel[] = "USER: ";
constexpr char kClassLabel[] = "CLASS: ";
constexpr char kJobLabel[] = "JOB: ";
constexpr char kFileLabel[] = "FILE: ";

// 'Text' - a counted text in fixed storage.
struct Text {
    char bytes[kTextMax + 1];
    int length;
};

// The values the page takes from the control file, by their letter.
struct ControlValues {
    Text host, user, jobClass, job, file;
};

// Fixed storage of the page: nothing of it is allocated per job.
char gCopyBuffer[kCopyBlock];
char gFont[kFontLines][kFontColumns];
char gRow[kTextMax + 1];
ControlValues gValues;

// 'Assign()' - sets a counted text to bytes, cut at max characters and at a NUL.
void Assign(Text& text, const char* bytes, int length, int max) {
    if (length > max) length = max;
    const void* nul = std::memchr(bytes, 0, static_cast<size_t>(length));
    if (nul != nullptr) length = static_cast<int>(static_cast<const char*>(nul) - bytes);
    std::memcpy(text.bytes, bytes, static_cast<size_t>(length));
    text.length = length;
    text.bytes[length] = 0;
}

// 'ToZ()' - copies a path into a zero-terminated buffer; false when it does not fit.
bool ToZ(std::string_view path, char (&target)[kPathZSize]) {
    if (path.size() >= sizeof target) return false;
    std::memcpy(target, path.data(), path.size());
    target[path.size()] = 0;
    return true;
}

// 'WriteAll()' - writes bytes to a file; false unless all of them were written.
bool WriteAll(HFILE file, const char* bytes, int length) {
    if (length == 0) return true;
    UINT written = _lwrite(file, bytes, static_cast<UINT>(length));
    return written == static_cast<UINT>(length);
}

// 'TakeControlLine()' - sets the value that a control-file line's first letter picks.
void TakeControlLine(const char* line, int length) {
    if (length == 0) return;
    Text* target = nullptr;
    switch (line[0]) {
        case 'H': target = &gValues.host; break;
        case 'P': target = &gValues.user; break;
        case 'C': target = &gValues.jobClass; break;
        case 'J': target = &gValues.job; break;
        case 'N': target = &gValues.file; break;
        default: return;
    }
    Assign(*target, line + 1, length - 1, kValueMax);
}

// 'ReadControlValues()' - reads the five values from the control file, line by line. False
// when the file cannot be opened or read.
bool ReadControlValues(std::string_view controlPath) {
    gValues = ControlValues{};
    return ReadControlLines(controlPath, TakeControlLine);
}

// 'LoadFont()' - reads banner.txt into the fixed glyph table; a missing line or column is a
// blank. Lines end in CR LF, LF or CR. False when the file cannot be read.
bool LoadFont(const char* path) {
    std::memset(gFont, kBlank, sizeof gFont);
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return false;
    int line = 0;
    int column = 0;
    bool afterCr = false;
    bool ok = true;
    while (line < kFontLines) {
        UINT got = _lread(file, gCopyBuffer, kCopyBlock);
        if (got == static_cast<UINT>(HFILE_ERROR)) { ok = false; break; }
        if (got == 0) break;
        for (UINT i = 0; i < got && line < kFontLines; ++i) {
            char c = gCopyBuffer[i];
            if (c == kLf && afterCr) { afterCr = false; continue; }
            afterCr = (c == kCr);
            if (c == kCr || c == kLf) {
                ++line;
                column = 0;
            } else if (column < kFontColumns) {
                gFont[line][column++] = c;
            }
        }
    }
    _lclose(file);
    return ok;
}

// 'AppendRow()' - appends bytes to the row being built, cut at the row's limit.
void AppendRow(int& length, const char* bytes, int count, int limit) {
    if (count > limit - length) count = limit - length;
    if (count <= 0) return;
    std::memcpy(gRow + length, bytes, static_cast<size_t>(count));
    length += count;
}

// 'WriteLabelledRow()' - writes label + value + line ends as one row of at most 255 characters;
// the value is cut so that the line ends always stay.
bool WriteLabelledRow(HFILE file, const char* label, const char* value, int valueLength,
                      int lineEnds) {
    int limit = kTextMax - lineEnds * kCrLfLength;
    int length = 0;
    AppendRow(length, label, static_cast<int>(std::strlen(label)), limit);
    AppendRow(length, value, valueLength, limit);
    for (int i = 0; i < lineEnds; ++i) AppendRow(length, kCrLf, kCrLfLength, kTextMax);
    return WriteAll(file, gRow, length);
}

// 'WritePage()' - rows 1 to 12 of the page into the open temporary file.
bool WritePage(HFILE file, const BannerJob& job) {
    // The four rule lines.
    char rule[kRuleWidth + kCrLfLength];
    std::memset(rule, 'X', kRuleWidth);
    std::memcpy(rule + kRuleWidth, kCrLf, kCrLfLength);
    for (int i = 0; i < kRuleLines; ++i)
        if (!WriteAll(file, rule, sizeof rule)) return false;

    // The user and the host in big letters.
    const Text& user = gValues.user;
    const Text& host = gValues.host;
    if (!WriteBigText(file, user.length > 0 ? std::string_view(user.bytes, user.length) : kUnknown,
                      job.fontPath))
        return false;
    if (!WriteBigText(file, host.length > 0 ? std::string_view(host.bytes, host.length) : kUnknown,
                      job.fontPath))
        return false;

    // The labelled rows, each one write.
    return WriteLabelledRow(file, kDateLabel, job.printedAt.data(),
                            static_cast<int>(job.printedAt.size()), 1) &&
           WriteLabelledRow(file, kQueueLabel, job.queueName.data(),
                            static_cast<int>(job.queueName.size()), 2) &&
           WriteLabelledRow(file, kHostLabel, host.bytes, host.length, 1) &&
           WriteLabelledRow(file, kUserLabel, user.bytes, user.length, 1) &&
           WriteLabelledRow(file, kClassLabel, gValues.jobClass.bytes, gValues.jobClass.length, 1) &&
           WriteLabelledRow(file, kJobLabel, gValues.job.bytes, gValues.job.length, 1) &&
           WriteLabelledRow(file, kFileLabel, gValues.file.bytes, gValues.file.length, 1) &&
           WriteAll(file, &kFormFeed, 1);
}

// 'CopyData()' - appends the data file to the open temporary file in 2000-byte blocks.
BannerResult CopyData(HFILE target, const char* dataPath) {
    HFILE data = _lopen(dataPath, OF_READ);
    if (data == HFILE_ERROR) return BannerResult::DataUnreadable;
    BannerResult result = BannerResult::Written;
    for (;;) {
        UINT got = _lread(data, gCopyBuffer, kCopyBlock);
        if (got == static_cast<UINT>(HFILE_ERROR)) { result = BannerResult::DataUnreadable; break; }
        if (!WriteAll(target, gCopyBuffer, static_cast<int>(got))) {
            result = BannerResult::TemporaryFailed;
            break;
        }
        if (got < static_cast<UINT>(kCopyBlock)) break;
    }
    if (_lclose(data) == HFILE_ERROR && result == BannerResult::Written)
        result = BannerResult::DataUnreadable;
    return result;
}

}  // namespace

bool WriteBigText(HFILE file, std::string_view text, std::string_view fontPath) {
    // No font, no big letters.
    char path[kPathZSize];
    if (!ToZ(fontPath, path) || !win::FileExists(path)) return true;
    if (!LoadFont(path)) return false;

    // The text up to its first NUL, at most 10 characters.
    int n = 0;
    while (n < static_cast<int>(text.size()) && n < kBigTextMax && text[n] != 0) ++n;

    // Seven rows, each cut of its trailing blanks, then one empty line.
    char row[kBigTextMax * kCellWidth + kCrLfLength];
    for (int r = 0; r < kGlyphSize; ++r) {
        int length = 0;
        for (int k = 0; k < n; ++k) {
            int code = static_cast<unsigned char>(text[k]);
            int g = (code < kFirstGlyph || code > kLastGlyph) ? 0 : code - kFirstGlyph;
            const char* glyphRow = &gFont[kGlyphSize * (g / kGlyphsPerBand) + r]
                                         [kGlyphSize * (g % kGlyphsPerBand)];
            std::memcpy(row + length, glyphRow, kGlyphSize);
            row[length + kGlyphSize] = kBlank;
            length += kCellWidth;
        }
        while (length > 0 && row[length - 1] == kBlank) --length;
        std::memcpy(row + length, kCrLf, kCrLfLength);
        if (!WriteAll(file, row, length + kCrLfLength)) return false;
    }
    return WriteAll(file, kCrLf, kCrLfLength);
}

BannerResult MakeBannerPage(const BannerJob& job) {
    char dataPath[kPathZSize];
    char tempPath[kPathZSize];
    if (!ToZ(job.dataPath, dataPath) || TemporaryPathOf(job.dataPath, tempPath, kPathZSize) < 0)
        return BannerResult::TemporaryFailed;

    // The control file first: without its values no page is made and nothing is touched.
    if (!ReadControlValues(job.controlPath)) return BannerResult::ControlUnreadable;

    // Page and data into the temporary file.
    HFILE temp = _lcreat(tempPath, ATTR_NORMAL);
    if (temp == HFILE_ERROR) return BannerResult::TemporaryFailed;
    BannerResult result = WritePage(temp, job) ? CopyData(temp, dataPath)
                                               : BannerResult::TemporaryFailed;
    if (_lclose(temp) == HFILE_ERROR && result == BannerResult::Written)
        result = BannerResult::TemporaryFailed;

    // Only a complete temporary file replaces the data file.
    if (result == BannerResult::Written && !win::RenameFile(tempPath, dataPath))
        result = BannerResult::ReplaceFailed;
    if (result != BannerResult::Written) win::DeleteFile(tempPath);
    return result;
}

const char* BannerResultText(BannerResult result) {
    switch (result) {
        case BannerResult::Written: return "banner page written";
        case BannerResult::ControlUnreadable: return "control file cannot be read";
        case BannerResult::TemporaryFailed: return "temporary file cannot be written";
        case BannerResult::DataUnreadable: return "data file cannot be read";
        case BannerResult::ReplaceFailed: return "temporary file cannot replace the data file";
    }
    return "";
}

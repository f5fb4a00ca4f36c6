// LINEPREP: converts one text file in place, each LF to CR LF and each TAB to blanks, through a
// temporary file that then takes the file's name.
#include "platform/dos/files.h"
#include "shared/convert_in_place.h"
#include "shared/counted_text.h"
#include "shared/text_bytes.h"
#include "shared/text_rule.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kArgumentCount = 3;     // file, blanks per TAB, LF flag
constexpr std::int16_t kSpacesByTabBelowZero = 5;
constexpr std::int16_t kConvertLfMax = 1;

// Program values.
std::string FilePath;
std::int16_t SpacesByTab = 0;
std::int16_t ConvertLf = 0;
std::string TempPath;

// 'Fail()' - writes the one-line error report and ends with the error number as exit code.
[[noreturn]] void Fail(int error, const char* operation, const std::string& path)
{
    std::printf("LINEPREP: error %d %s %s\n", error, operation, path.c_str());
    std::fflush(stdout);
    std::exit(error);
}

// 'CommandWords()' - the words after the program name, split at runs of characters with code
// 32 or below.
std::vector<std::string> CommandWords(int argc, char** argv)
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string word;
        for (const char* c = argv[i]; *c; ++c) {
            if (static_cast<unsigned char>(*c) <= kBlank) {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += *c;
            }
        }
        if (!word.empty()) words.push_back(word);
    }
    return words;
}

// 'ParseInteger()' - an optional sign, then decimal digits or "$" and hexadecimal digits;
// any other text gives 0. A number beyond 16 bits becomes the nearest 16-bit value.
std::int16_t ParseInteger(const std::string& text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    }
    if (at == text.size()) return 0;
    long long value = 0;
    constexpr long long kLimit = 0x10000;
    for (; at < text.size(); ++at) {
        char c = text[at];
        int digit = c >= '0' && c <= '9' ? c - '0'
                  : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return 0;
        value = value * base + digit;
        if (value > kLimit) value = kLimit;
    }
    if (negative) value = -value;
    if (value > INT16_MAX) value = INT16_MAX;
    if (value < INT16_MIN) value = INT16_MIN;
    return static_cast<std::int16_t>(value);
}

// 'DosFiles' - the DOS file services as the conversion in place takes them: every result is
// tested, and the first failure ends the program with its error number.
struct DosFiles {
    using Handle = dos::FileHandle;
    static constexpr bool kTestsReplace = true;

    int Open(const std::string& path, dos::FileHandle& file) { return dos::Open(path, dos::Access::ReadWrite, file); }
    int Create(const std::string& path, dos::FileHandle& file) { return dos::Create(path, file); }
    int Read(dos::FileHandle file, void* buffer, std::size_t count, std::size_t& done)
    {
        return dos::Read(file, buffer, count, done);
    }
    int Write(dos::FileHandle file, const void* buffer, std::size_t count) { return dos::Write(file, buffer, count); }
    int Close(dos::FileHandle file) { return dos::Close(file); }
    int Delete(const std::string& path) { return dos::Delete(path); }
    int Rename(const std::string& from, const std::string& to) { return dos::Rename(from, to); }
    bool SameFile(const std::string& a, const std::string& b) { return dos::SameFile(a, b); }

    // 'Failed()' - the error report of the failed operation, with the path it names. A temporary
    // path that names the file itself would be emptied: it is refused as access denied.
    [[noreturn]] void Failed(ConvertStep step, int error)
    {
        if (step == ConvertStep::TempIsFile) Fail(dos::kAccessDenied, "creating", TempPath);
        const bool onFile = step == ConvertStep::OpeningFile || step == ConvertStep::Reading ||
                            step == ConvertStep::ClosingFile || step == ConvertStep::DeletingFile;
        Fail(error, OperationOf(step), onFile ? FilePath : TempPath);
    }

    // 'OperationOf()' - the word of the error report for a failed step.
    static const char* OperationOf(ConvertStep step)
    {
        switch (step) {
        case ConvertStep::OpeningFile: return "opening";
        case ConvertStep::TempIsFile:
        case ConvertStep::CreatingTemp: return "creating";
        case ConvertStep::Reading: return "reading";
        case ConvertStep::Writing: return "writing";
        case ConvertStep::ClosingTemp:
        case ConvertStep::ClosingFile: return "closing";
        case ConvertStep::DeletingFile: return "deleting";
        case ConvertStep::RenamingTemp: return "renaming";
        }
        return "";
    }
};

}  // namespace

// 'main()' - LINEPREP FILE SPACES LF.
int main(int argc, char** argv)
{
    // Exactly three arguments, or nothing happens.
    std::vector<std::string> words = CommandWords(argc, argv);
    if (words.size() != kArgumentCount) return 0;

    // The path, the blanks per TAB and the LF flag, each with its rules.
    FilePath = words[0].substr(0, kTextMax);   // a counted text
    SpacesByTab = ParseInteger(words[1]);
    if (SpacesByTab < 0) SpacesByTab = kSpacesByTabBelowZero;
    if (SpacesByTab > kMostBlanksPerTab) SpacesByTab = kMostBlanksPerTab;
    ConvertLf = ParseInteger(words[2]);
    if (ConvertLf < 0) ConvertLf = 0;
    if (ConvertLf > kConvertLfMax) ConvertLf = kConvertLfMax;

    // The temporary file beside the file, or .tmp in the current directory for a short path.
    TempPath = ConvertTempPath(FilePath);

    // The conversion; a failure has ended the program with its error number.
    DosFiles files;
    ConvertFileInPlace(files, FilePath, TempPath, SpacesByTab, ConvertLf == 1);
    return 0;
}

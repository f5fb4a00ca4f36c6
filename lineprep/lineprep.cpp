// LINEPREP: converts one text file in place, each LF to CR LF and each TAB to blanks, through a
// temporary file that then takes the file's name.
#include "platform/dos/files.h"
#include "shared/counted_text.h"
#include "shared/text_bytes.h"
#include "shared/text_rule.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kArgumentCount = 3;     // file, blanks per TAB, LF flag
constexpr std::size_t kBlockSize = 2000;      // bytes read at a time
constexpr std::int16_t kSpacesByTabBelowZero = 5;
constexpr std::int16_t kConvertLfMax = 1;
constexpr std::size_t kReplacedLength = 4;    // characters of the path that ".tmp" replaces
constexpr char kTempExtension[] = ".tmp";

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

// 'Check()' - ends the program when a file operation failed.
void Check(int error, const char* operation, const std::string& path)
{
    if (error != dos::kNoError) Fail(error, operation, path);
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

// 'HasByte()' - whether the value occurs among the first count bytes (a 16-bit count); the
// search stops at the first match.
bool HasByte(const std::uint8_t* block, std::int16_t count, std::uint8_t value)
{
    return count > 0 && std::memchr(block, value, static_cast<std::size_t>(count)) != nullptr;
}

// 'Put()' - writes bytes to the temporary file, ending the program when that fails.
void Put(dos::FileHandle temp, const void* bytes, std::size_t count)
{
    Check(dos::Write(temp, bytes, count), "writing", TempPath);
}

// 'Convert()' - the conversion of FilePath through TempPath.
void Convert()
{
    // Open the file for reading and writing, then create the temporary file. A temporary path
    // naming the file itself would empty it, so such a file is refused.
    dos::FileHandle file = -1;
    Check(dos::Open(FilePath, dos::Access::ReadWrite, file), "opening", FilePath);
    if (dos::SameFile(TempPath, FilePath)) Fail(dos::kAccessDenied, "creating", TempPath);
    dos::FileHandle temp = -1;
    Check(dos::Create(TempPath, temp), "creating", TempPath);

    // Blocks with an LF or a TAB converted, others in one piece; each block's output is written
    // in one piece.
    std::uint8_t block[kBlockSize];
    static std::uint8_t converted[ConvertedRoom(kBlockSize)];
    std::size_t n = 0;
    do {
        Check(dos::Read(file, block, kBlockSize, n), "reading", FilePath);
        std::int16_t count = static_cast<std::int16_t>(n);
        if (HasByte(block, count, kLf) || HasByte(block, count, kTab)) {
            Put(temp, converted, ConvertBytes(block, n, converted, SpacesByTab, ConvertLf == 1));
        } else if (n > 0) {
            Put(temp, block, n);
        }
    } while (n == kBlockSize);

    // Close both, then the converted file takes the file's name.
    Check(dos::Close(temp), "closing", TempPath);
    Check(dos::Close(file), "closing", FilePath);
    Check(dos::Delete(FilePath), "deleting", FilePath);
    Check(dos::Rename(TempPath, FilePath), "renaming", TempPath);
}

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
    TempPath = FilePath.size() <= kReplacedLength
                 ? std::string(kTempExtension)
                 : FilePath.substr(0, FilePath.size() - kReplacedLength) + kTempExtension;

    Convert();
    return 0;
}

// The reading side of an LPD connection: the elements of a client's stream, however the socket
// splits it, and where the protocol leaves no element.
#include "peers/lpd_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lpdpeer::LpdPart;
using lpdpeer::LpdPiece;
using lpdpeer::LpdStream;

namespace {

using namespace std::string_literals;

// 'Seen' - one element as the pieces handed it out.
struct Seen {
    LpdPart part;
    std::string bytes;
    // False when the stream stopped inside the element, and for Extra, which has no end of its
    // own.
    bool complete;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Seen. It
// prints sizes in place of the bytes, which may be long or binary.
void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << lpdpeer::PartName(seen.part) << " (" << seen.bytes.size() << " bytes" << (seen.complete ? ")" : ", open)");
}

// 'Split()' - feeds the stream in pieces of 'size' bytes and joins the pieces of each element.
std::vector<Seen> Split(const std::string& stream, std::size_t size)
{
    // One reader serves the whole loop, because a line or file cut by a piece boundary is
    // continued from the state kept in it.
    LpdStream reader;
    std::vector<Seen> seen;
    // The size must not be zero, or the loop would not advance. The last piece may be shorter, as
    // substr stops at the end of the stream.
    for (std::size_t at = 0; at < stream.size(); at += size) {
        reader.Feed(std::string_view(stream).substr(at, size), [&](const LpdPiece& piece) {
            // A change of part is not enough to tell elements apart: an abort line followed by a
            // data file line gives two Subcommands in a row, and the first one's complete flag
            // separates them.
            if (seen.empty() || seen.back().complete || seen.back().part != piece.part)
                seen.push_back({piece.part, "", false});
            seen.back().bytes.append(piece.bytes);
            // The latest piece decides. An empty data file comes as a piece without bytes that
            // ends at once, giving an element that is empty and complete.
            seen.back().complete = piece.ends;
            return true;
        });
    }
    return seen;
}

struct StreamCase {
    const char* name;
    std::string stream;
    std::vector<Seen> elements;
};

// These two strings must stay above kCases, which is built from them: globals in one source file
// are initialized in order of definition.
const std::string kControl = "Hpc12\nPguest\nldfA007pc12\n";
// The data holds a 0x00 and then what looks like a subcommand line, so a reader that went by
// content instead of the announced count would split it.
const std::string kData = "line one\n\0\x02" "3 fake\n"s;

// After a query command, an unreadable count or a missing name, the remaining bytes are expected
// as one open Extra. The twenty nines exceed the largest 64-bit number, 18446744073709551615, so
// they fall under the same rule.
const StreamCase kCases[] = {
    {"ControlFirstJob",
     "\x02lp\n\x02" + std::to_string(kControl.size()) + " cfA007pc12\n" + kControl + "\0"s +
         "\x03" + std::to_string(kData.size()) + " dfA007pc12\n" + kData + "\0"s,
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x02" + std::to_string(kControl.size()) + " cfA007pc12\n", true},
      {LpdPart::ControlFile, kControl, true},
      {LpdPart::FileEnd, "\0"s, true},
      {LpdPart::Subcommand, "\x03" + std::to_string(kData.size()) + " dfA007pc12\n", true},
      {LpdPart::DataFile, kData, true},
      {LpdPart::FileEnd, "\0"s, true}}},
    {"EmptyDataFileIsCompleteAtOnce",
     "\x02lp\n\x03" "0 dfA000h\n\0"s,
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x03" "0 dfA000h\n", true},
      {LpdPart::DataFile, "", true},
      {LpdPart::FileEnd, "\0"s, true}}},
    {"AnyByteEndsAFile",
     "\x02lp\n\x03" "2 dfA\nab\x01\x02" "1 cfA\nc\0"s,
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x03" "2 dfA\n", true},
      {LpdPart::DataFile, "ab", true},
      {LpdPart::FileEnd, "\x01", true},
      {LpdPart::Subcommand, "\x02" "1 cfA\n", true},
      {LpdPart::ControlFile, "c", true},
      {LpdPart::FileEnd, "\0"s, true}}},
    {"AbortSubcommandIsALine",
     "\x02lp\n\x01\n\x03" "1 dfA\nz\0"s,
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x01\n", true},
      {LpdPart::Subcommand, "\x03" "1 dfA\n", true},
      {LpdPart::DataFile, "z", true},
      {LpdPart::FileEnd, "\0"s, true}}},
    {"QueryCommandIsAllThereIs",
     "\x04lp guest\nmore\n\x02lp\n",
     {{LpdPart::Command, "\x04lp guest\n", true}, {LpdPart::Extra, "more\n\x02lp\n", false}}},
    {"UnreadableCountEndsTheElements",
     "\x02lp\n\x02x1 cfA\nHpc\n",
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x02x1 cfA\n", true},
      {LpdPart::Extra, "Hpc\n", false}}},
    {"CountWithoutNameEndsTheElements",
     "\x02lp\n\x03" "12\nabc",
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x03" "12\n", true},
      {LpdPart::Extra, "abc", false}}},
    {"StreamCutInTheDataFile",
     "\x02lp\n\x03" "10 dfA\nabc",
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x03" "10 dfA\n", true},
      {LpdPart::DataFile, "abc", false}}},
    {"CountOfTwentyDigitsIsNoCount",
     "\x02lp\n\x03" "99999999999999999999 dfA\nx",
     {{LpdPart::Command, "\x02lp\n", true},
      {LpdPart::Subcommand, "\x03" "99999999999999999999 dfA\n", true},
      {LpdPart::Extra, "x", false}}},
};

class StreamSplit : public ::testing::TestWithParam<StreamCase> {};

}  // namespace

// Whole, byte by byte and in pieces of seven: the same elements.
TEST_P(StreamSplit, ElementsDoNotDependOnHowTheBytesArrive)
{
    const StreamCase& c = GetParam();
    // Whole gives a single Feed; one byte cuts inside every line and count; seven makes the cuts
    // fall at changing places within the elements.
    for (std::size_t size : {c.stream.size(), std::size_t{1}, std::size_t{7}})
        EXPECT_EQ(Split(c.stream, size), c.elements) << "pieces of " << size;
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Streams, StreamSplit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader has already moved on when it calls the handler: after the command it expects a
// subcommand, after the subcommand a data file. After "ab", one of the three announced bytes is
// still due, so the data file remains expected.
TEST(LpdStream, KnowsTheNextElementAndTheAnnouncedName)
{
    LpdStream reader;
    std::vector<LpdPart> next;
    reader.Feed("\x02lp\n\x03" "3 dfA042host\nab", [&](const LpdPiece&) {
        next.push_back(reader.Expecting());
        return true;
    });
    EXPECT_EQ(next, (std::vector<LpdPart>{LpdPart::Subcommand, LpdPart::DataFile, LpdPart::DataFile}));
    EXPECT_EQ(reader.FileName(), "dfA042host");
}

TEST(LpdStream, AHandlerThatSaysStopEndsTheFeed)
{
    LpdStream reader;
    int pieces = 0;
    // The first call compares 1 < 1 and returns false, so Feed returns false too and the
    // subcommand line is not handed out, though it was in the same buffer.
    EXPECT_FALSE(reader.Feed("\x02lp\n\x02" "1 cfA\n", [&](const LpdPiece&) { return ++pieces < 1; }));
    EXPECT_EQ(pieces, 1);
}

// The line runs past kMaxLineLength without a newline. That the single element is Extra and holds
// all the bytes, 0x02 included, shows that the reader keeps an unfinished line back: had it passed
// on the first 4096 bytes as a Command, there would be two elements.
TEST(LpdStream, ALineWithoutEndTurnsIntoExtra)
{
    std::string endless(lpdpeer::kMaxLineLength + 10, 'q');
    std::vector<Seen> seen = Split("\x02" + endless, 4096);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].part, LpdPart::Extra);
    EXPECT_EQ(seen[0].bytes, "\x02" + endless);
}

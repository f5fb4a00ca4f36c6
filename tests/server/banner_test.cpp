// Banner page: the page's bytes for given control files and fonts, and the data surviving every
// failure of the page.
#include "server/banner.h"

#include "platform/win/files.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace testsupport;

namespace {

const std::string kRule = std::string(80, 'X') + "\r\n";
const std::string kRules = kRule + kRule + kRule + kRule;
const char kPrintedAt[] = "19/12/2024 04:05:06";

// 'LetterFont()' - a test font whose glyph of code c has the character c in all seven columns
// of every row but row 3, which is blank; 84 lines of 56 columns with CR LF ends.
std::string LetterFont()
{
    std::string font;
    for (int band = 0; band < 12; ++band)
        for (int r = 0; r < 7; ++r) {
            for (int k = 0; k < 8; ++k) {
                char c = static_cast<char>(32 + 8 * band + k);
                font += std::string(7, r == 3 ? ' ' : c);
            }
            font += "\r\n";
        }
    return font;
}

// 'BigLetters()' - the eight lines LetterFont draws for a text of printable characters.
std::string BigLetters(const std::string& text)
{
    std::string lines;
    for (int r = 0; r < 7; ++r) {
        std::string row;
        for (char c : text) {
            bool drawable = static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127;
            row += std::string(7, r == 3 || !drawable ? ' ' : c) + " ";
        }
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        lines += row + "\r\n";
    }
    return lines + "\r\n";
}

// 'Facts()' - rows 5 to 12 of the page.
std::string Facts(const std::string& queue, const std::string& host, const std::string& user,
                  const std::string& jobClass, const std::string& job, const std::string& file)
{
    return std::string("Printing date and time: ") + kPrintedAt + "\r\n" + "Queue: " + queue +
           "\r\n\r\n" + "HOST: " + host + "\r\n" + "USER: " + user + "\r\n" + "CLASS: " +
           jobClass + "\r\n" + "JOB: " + job + "\r\n" + "FILE: " + file + "\r\n" + "\f";
}

// 'BannerFixture' - a spool directory with one job's control and data file and a font.
class BannerFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::string control = dir / "12345678.cnt";
    std::string data = dir / "12345678.dat";
    std::string temp = dir / "12345678.tmp";
    std::string font = dir / "banner.txt";

    BannerResult Make(const std::string& queue = "LP")
    {
        BannerJob job{control, data, queue, font, kPrintedAt};
        return MakeBannerPage(job);
    }
};

}  // namespace

TEST_F(BannerFixture, PageIsRulesBigUserAndHostFactsFormFeedThenData)
{
    WriteFile(font, LetterFont());
    WriteFile(control, "Hpc1\nPann\nCA\nJreport\nNreport.txt\nldfA001pc1\n");
    WriteFile(data, "hello\n");
    ASSERT_EQ(Make("LP"), BannerResult::Written);
    EXPECT_EQ(ReadFile(data), kRules + BigLetters("ann") + BigLetters("pc1") +
                                  Facts("LP", "pc1", "ann", "A", "report", "report.txt") +
                                  "hello\n");
    EXPECT_FALSE(FileExists(temp));
}

// Each case: control file bytes, the page expected after the rule lines (data "D").
struct ControlCase {
    const char* name;
    std::string control;
    std::string page;
};

class BannerControlFiles : public BannerFixture, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(BannerControlFiles, PageFollowsControlFile)
{
    WriteFile(font, LetterFont());
    WriteFile(control, GetParam().control);
    WriteFile(data, "D");
    ASSERT_EQ(Make(), BannerResult::Written);
    EXPECT_EQ(ReadFile(data), kRules + GetParam().page + "D");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BannerControlFiles,
    ::testing::Values(
        ControlCase{"NoUserLineDrawsUnknown", "Hpc1\n",
                    BigLetters("Unknown") + BigLetters("pc1") + Facts("LP", "pc1", "", "", "", "")},
        ControlCase{"EmptyControlFileDrawsUnknownTwice", "",
                    BigLetters("Unknown") + BigLetters("Unknown") + Facts("LP", "", "", "", "", "")},
        ControlCase{"LaterLineWins", "Hfirst\nPu\nHsecond\n",
                    BigLetters("u") + BigLetters("second") + Facts("LP", "second", "u", "", "", "")},
        ControlCase{"LastLineWithoutLfCounts", "Pu\nHpc9",
                    BigLetters("u") + BigLetters("pc9") + Facts("LP", "pc9", "u", "", "", "")},
        ControlCase{"LowerCaseLetterSetsNothing", "hpc1\npu\nPu\n",
                    BigLetters("u") + BigLetters("Unknown") + Facts("LP", "", "u", "", "", "")},
        ControlCase{"UserOfFourteenDrawsTen", "Pabcdefghijklm\n",
                    BigLetters("abcdefghij") + BigLetters("Unknown") +
                        Facts("LP", "", "abcdefghijklm", "", "", "")},
        ControlCase{"EndOfFileByteAtLineStartEndsReading", "Pu\n\x1AHpc1\n",
                    BigLetters("u") + BigLetters("Unknown") + Facts("LP", "", "u", "", "", "")},
        ControlCase{"EndOfFileByteInsideLineIsData", "Pu\x1Av\n",
                    BigLetters("u\x1Av") + BigLetters("Unknown") +
                        Facts("LP", "", "u\x1Av", "", "", "")},
        ControlCase{"EmptyAndOtherLinesSkipped", "\n\nXyz\nPu\n",
                    BigLetters("u") + BigLetters("Unknown") + Facts("LP", "", "u", "", "", "")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BannerFixture, CrLfControlFileKeepsCrInRowsAndCutsItFromBigText)
{
    WriteFile(font, LetterFont());
    WriteFile(control, "Hpc1\r\nPu\r\n");
    WriteFile(data, "");
    ASSERT_EQ(Make(), BannerResult::Written);
    // The CR is drawn with the blank's glyph and cut with the row's trailing blanks.
    EXPECT_EQ(ReadFile(data), kRules + BigLetters("u") + BigLetters("pc1") +
                                  Facts("LP", "pc1\r", "u\r", "", "", ""));
}

TEST_F(BannerFixture, BlankLastGlyphRowEndsAtLastInkOfTheCharactersBefore)
{
    // In this font row 3 of every glyph is blank, so row 3 of any text is empty; a trailing
    // blank character leaves every row ending at the character before it.
    WriteFile(font, LetterFont());
    WriteFile(control, "Pab \n");
    WriteFile(data, "");
    ASSERT_EQ(Make(), BannerResult::Written);
    EXPECT_EQ(ReadFile(data).substr(kRules.size(), BigLetters("ab").size()), BigLetters("ab"));
}

TEST_F(BannerFixture, WithoutFontThePageHasNoBigLetters)
{
    WriteFile(control, "Hpc1\nPu\n");
    WriteFile(data, "D");
    ASSERT_EQ(Make(), BannerResult::Written);
    EXPECT_EQ(ReadFile(data), kRules + Facts("LP", "pc1", "u", "", "", "") + "D");
}

TEST_F(BannerFixture, ShippedFontDrawsItsGlyphsFromTheBandLayout)
{
    font = SourcePath("server/files/banner.txt");
    WriteFile(control, "PA\nH!\n");
    WriteFile(data, "");
    ASSERT_EQ(Make(), BannerResult::Written);
    // "A" lies in lines 28 to 34, columns 8 to 14; "!" in lines 0 to 6, columns 8 to 14.
    std::string page = ReadFile(data);
    std::string expected = kRules +
                           "  ###\r\n #   #\r\n #   #\r\n #####\r\n #   #\r\n #   #\r\n #   #\r\n\r\n" +
                           "   #\r\n   #\r\n   #\r\n   #\r\n   #\r\n\r\n   #\r\n\r\n" +
                           Facts("LP", "!", "A", "", "", "");
    EXPECT_EQ(page, expected);
}

TEST_F(BannerFixture, ShortFontDrawsBlanksForMissingLinesAndColumns)
{
    WriteFile(font, "aaaa\r\n");   // one short line: only row 0 of the blank's glyph exists
    WriteFile(control, "P \n");
    WriteFile(data, "");
    ASSERT_EQ(Make(), BannerResult::Written);
    std::string bigBlank = "aaaa\r\n" + std::string("\r\n\r\n\r\n\r\n\r\n\r\n") + "\r\n";
    EXPECT_EQ(ReadFile(data).substr(kRules.size(), bigBlank.size()), bigBlank);
}

TEST_F(BannerFixture, LongValuesAreCutSoEveryRowKeepsItsLineEnd)
{
    std::string longUser(300, 'u');
    WriteFile(control, "P" + longUser + "\n");
    WriteFile(data, "");
    ASSERT_EQ(Make(std::string(300, 'q')), BannerResult::Written);
    std::string page = ReadFile(data);
    EXPECT_NE(page.find("Queue: " + std::string(244, 'q') + "\r\n\r\nHOST: "), std::string::npos);
    // A control-file value holds 254 characters; the USER row fits them with its line end.
    EXPECT_NE(page.find("USER: " + std::string(247, 'u') + "\r\nCLASS: "), std::string::npos);
}

TEST_F(BannerFixture, NulInValueEndsTheValueButNotTheRow)
{
    WriteFile(control, std::string("Jab\0cd\nPu\n", 10));
    WriteFile(data, "");
    ASSERT_EQ(Make(), BannerResult::Written);
    EXPECT_NE(ReadFile(data).find("JOB: ab\r\nFILE: \r\n\f"), std::string::npos);
}

// Data files of every size around the 2000-byte copy block arrive whole behind the page.
class BannerDataSizes : public BannerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(BannerDataSizes, DataIsCopiedWhole)
{
    std::string bytes;
    for (int i = 0; i < GetParam(); ++i)
        bytes += static_cast<char>(i * 7 + 3);
    WriteFile(control, "Pu\n");
    WriteFile(data, bytes);
    ASSERT_EQ(Make(), BannerResult::Written);
    std::string page = kRules + Facts("LP", "", "u", "", "", "");
    EXPECT_EQ(ReadFile(data), page + bytes);
    EXPECT_FALSE(FileExists(temp));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BannerDataSizes, ::testing::Values(0, 1, 1999, 2000, 2001, 4000, 100000));

TEST_F(BannerFixture, MissingControlFileLeavesDataUnchanged)
{
    WriteFile(data, "DATA");
    EXPECT_EQ(Make(), BannerResult::ControlUnreadable);
    EXPECT_EQ(ReadFile(data), "DATA");
    EXPECT_FALSE(FileExists(temp));
}

TEST_F(BannerFixture, TemporaryFileThatCannotBeCreatedLeavesDataUnchanged)
{
    WriteFile(control, "Pu\n");
    WriteFile(data, "DATA");
    ASSERT_EQ(mkdir(temp.c_str(), 0755), 0);   // a directory where the temporary file goes
    EXPECT_EQ(Make(), BannerResult::TemporaryFailed);
    EXPECT_EQ(ReadFile(data), "DATA");
}

TEST_F(BannerFixture, TemporaryFileThatCannotBeWrittenWholeLeavesDataUnchanged)
{
    WriteFile(control, "Pu\n");
    WriteFile(data, std::string(10000, 'd'));
    {
        FileSizeLimit full(0);   // every write fails, as on a full disk
        EXPECT_EQ(Make(), BannerResult::TemporaryFailed);
    }
    EXPECT_EQ(ReadFile(data), std::string(10000, 'd'));
    EXPECT_FALSE(FileExists(temp));
}

TEST_F(BannerFixture, UnreadableDataFileIsLeftAsItIs)
{
    WriteFile(control, "Pu\n");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);   // a data path that cannot be read as a file
    EXPECT_EQ(Make(), BannerResult::DataUnreadable);
    struct stat st {};
    ASSERT_EQ(stat(data.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(FileExists(temp));
}

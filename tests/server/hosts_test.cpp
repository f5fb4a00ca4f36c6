// hosts.lpd: which host names a file admits, by its line rules.
#include "server/hosts.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using namespace testsupport;

namespace {

// One hosts.lpd file's bytes, a client name and whether a line admits it.
struct HostCase {
    const char* name;
    // Written to disk byte for byte, so the line ends and the end-of-file byte are exactly those
    // in the row.
    std::string file;
    std::string host;
    HostListResult result;
};

class HostsFile : public ::testing::TestWithParam<HostCase> {};

}  // namespace

TEST_P(HostsFile, LineRules)
{
    TempDir dir;
    WriteFile(dir / "hosts.lpd", GetParam().file);
    EXPECT_EQ(FindHostInList(dir / "hosts.lpd", GetParam().host), GetParam().result);
}

// A line ends at CR, and an LF is dropped only right after one, so "pc1\n\r\n" holds the line
// "pc1\n". Byte 0x1A ends the file but still completes the line before it. Lines are cut to 255
// characters while the client's name is not: a 300-character line admits a name of 255 but never
// one of 300. In the last row "pc1" starts at offset 5002 + 2002 = 7004, so the reader has to
// carry on through long lines.
INSTANTIATE_TEST_SUITE_P(
    Table, HostsFile,
    ::testing::Values(
        HostCase{"CrLfLines", "pc1\r\npc2\r\n", "pc2", HostListResult::Listed},
        HostCase{"CrOnlyLines", "pc1\rpc2\r", "pc2", HostListResult::Listed},
        HostCase{"LastLineWithoutEnd", "pc1\r\npc2", "pc2", HostListResult::Listed},
        HostCase{"LfOnlyFileIsOneLine", "pc1\npc2\n", "pc1", HostListResult::NotListed},
        HostCase{"LfOnlyFileWholeLine", "pc1\npc2\n", "pc1\npc2\n", HostListResult::Listed},
        HostCase{"BareLfBelongsToTheLine", "pc1\n\r\n", "pc1", HostListResult::NotListed},
        HostCase{"LetterCaseExact", "PC1\r\n", "pc1", HostListResult::NotListed},
        HostCase{"BlanksAreKept", " pc1\r\n", "pc1", HostListResult::NotListed},
        HostCase{"EndOfFileByteEndsTheFile", "pc1\r\n\x1Apc2\r\n", "pc2", HostListResult::NotListed},
        HostCase{"EndOfFileByteEndsTheLastLine", "pc1\x1A", "pc1", HostListResult::Listed},
        HostCase{"EmptyFileAdmitsNobody", "", "", HostListResult::NotListed},
        HostCase{"NamelessClientNeedsAnEmptyLine", "pc1\r\n", "", HostListResult::NotListed},
        HostCase{"EmptyLineAdmitsTheNamelessClient", "pc1\r\n\r\npc2\r\n", "", HostListResult::Listed},
        HostCase{"LongLineCountsWith255", std::string(300, 'h') + "\r\n", std::string(255, 'h'),
                 HostListResult::Listed},
        HostCase{"LongNameNeverMatchesACutLine", std::string(300, 'h') + "\r\n", std::string(300, 'h'),
                 HostListResult::NotListed},
        HostCase{"ManyBlocks", std::string(5000, 'x') + "\r\n" + std::string(2000, 'y') + "\r\npc1\r\n",
                 "pc1", HostListResult::Listed}),
    [](const auto& info) { return std::string(info.param.name); });

// NoFile is kept apart from NotListed, which even an empty file gives.
TEST(HostsFileMissing, NoFileAndADirectoryOfThatNameAreNoList)
{
    TempDir dir;
    EXPECT_EQ(FindHostInList(dir / "hosts.lpd", "pc1"), HostListResult::NoFile);
    // Linux lets a directory be opened for reading and fails only at the read, so a successful
    // open alone does not prove that there is a list.
    ASSERT_EQ(::mkdir((dir / "hosts.lpd").c_str(), 0755), 0);
    EXPECT_EQ(FindHostInList(dir / "hosts.lpd", "pc1"), HostListResult::NoFile);
}

TEST(HostsFileShipped, ExampleAdmitsLocalhost)
{
    // Comparison is exact, so the example file needs a line that is just "localhost", without
    // blanks or capitals.
    EXPECT_EQ(FindHostInList(SourcePath("server/files/hosts.lpd"), "localhost"), HostListResult::Listed);
}

// The conversion in place: its temporary path and the block test that picks the blocks to
// convert. The pass itself runs in the launchers' and LINEPREP's tests, on their file layers.
#include "shared/convert_in_place.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConvertTempPath, TheLastFourCharactersBecomeTmp)
{
    struct Case { std::string path; std::string temp; };
    const Case cases[] = {
        {"C:\\TMP\\12345678.dat", "C:\\TMP\\12345678.tmp"},
        {"C:\\TMP\\JOB1", "C:\\TMP\\.tmp"},     // four characters go, whatever they are
        {"A.B", ".tmp"},
        {"ABCD", ".tmp"},
        {"ABCDE", "A.tmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertTempPath(c.path), c.temp) << c.path;
}

TEST(BlockHasByte, FindsOnlyAmongTheCountedBytes)
{
    std::uint8_t block[kConvertBlockSize] = {};
    block[0] = 'a';
    block[5] = '\n';
    block[kConvertBlockSize - 1] = '\t';
    struct Case { std::int32_t count; std::uint8_t value; bool found; };
    const Case cases[] = {
        {6, '\n', true}, {5, '\n', false}, {1, 'a', true}, {0, 'a', false}, {-1, 'a', false},
        {kConvertBlockSize, '\t', true}, {kConvertBlockSize - 1, '\t', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlockHasByte(block, c.count, c.value), c.found) << c.count << " " << int(c.value);
}

}  // namespace

// Spool file names: the banner page's temporary path beside a data file.
#include "server/spool_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SpoolFiles, TheTemporaryPathOfADataFileReplacesItsDatEnding)
{
    char target[301];
    EXPECT_EQ(TemporaryPathOf("C:\\TMP\\12345678.dat", target, sizeof target), 19);
    EXPECT_STREQ(target, "C:\\TMP\\12345678.tmp");
    EXPECT_EQ(TemporaryPathOf("C:\\TMP\\12345678.DAT", target, sizeof target), 19);
    EXPECT_STREQ(target, "C:\\TMP\\12345678.tmp");
    EXPECT_EQ(TemporaryPathOf("C:\\TMP\\1234", target, sizeof target), 15);
    EXPECT_STREQ(target, "C:\\TMP\\1234.tmp");
}

TEST(SpoolFiles, ATemporaryPathThatDoesNotFitIsRefused)
{
    // 300 characters and the zero fit 301 bytes; one more does not.
    char target[301];
    EXPECT_EQ(TemporaryPathOf(std::string(296, 'a') + ".dat", target, sizeof target), 300);
    EXPECT_EQ(target[300], '\0');
    EXPECT_EQ(TemporaryPathOf(std::string(297, 'a') + ".dat", target, sizeof target), -1);
}

}  // namespace

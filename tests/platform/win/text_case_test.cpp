// The A-to-Z letter fold: the same answers in a locale whose own case rules differ.
#include "platform/win/text_case.h"

#include "tests/support/locale_fixture.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace testsupport;

namespace {

struct SameCase {
    const char* a;
    const char* b;
    bool same;
};

const SameCase kSameCases[] = {
    {"WIN.INI", "win.ini", true},
    {"Devices", "DEVICES", true},
    {"all", "ALL", true},
    {"queue", "queues", false},
    {"", "", true},
    {"a", "b", false},
    {"@[`{", "@[`{", true},            // the bytes beside A-Z and a-z are not letters
    {"@", "`", false},
    {"[", "{", false},
    {"\xC4", "\xE4", false},           // A and a with diaeresis in Latin-1: not A to Z
    {"I", "\xFD", false},              // dotless i in Latin-5
    {"i", "\xDD", false},              // capital I with dot in Latin-5
};

// 'LocaleUpper()' / 'LocaleLower()' - the C library's fold of a byte in the current locale
// (through a volatile, since the compiler folds a constant argument as in the C locale).
int LocaleUpper(int c)
{
    volatile int byte = c;
    return std::toupper(byte);
}
int LocaleLower(int c)
{
    volatile int byte = c;
    return std::tolower(byte);
}

// 'CheckFold()' - every case of the table, and the fold of single bytes.
void CheckFold()
{
    for (const SameCase& c : kSameCases)
        EXPECT_EQ(win::SameTextAZ(c.a, c.b), c.same) << '"' << c.a << "\" against \"" << c.b << '"';
    for (int i = 0; i < 256; ++i) {
        char c = static_cast<char>(i);
        bool upper = i >= 'A' && i <= 'Z';
        bool lower = i >= 'a' && i <= 'z';
        EXPECT_EQ(win::UpperAZ(c), lower ? static_cast<char>(i - 32) : c) << i;
        EXPECT_EQ(win::LowerAZ(c), upper ? static_cast<char>(i + 32) : c) << i;
        EXPECT_EQ(win::IsLetterAZ(c), upper || lower) << i;
    }
    EXPECT_EQ(win::UpperCaseAZ("Win.ini \xE4"), "WIN.INI \xE4");
    EXPECT_EQ(win::LowerCaseAZ("LPR.EXE \xC4"), "lpr.exe \xC4");
}

TEST(TextCase, FoldsOnlyAToZInTheCLocale)
{
    CheckFold();
}

// Under Latin-5 Turkish the C library folds i to a capital I with dot and I to a dotless i,
// and under Latin-1 German it folds the letters with diaeresis: the fold stays A to Z.
TEST(TextCase, FoldsOnlyAToZWhereTheLocaleFoldsOtherwise)
{
    {
        ScopedLocale turkish("tr_TR", "ISO-8859-9");
        ASSERT_TRUE(turkish.ok()) << "localedef could not build tr_TR.ISO-8859-9";
        ASSERT_NE(LocaleUpper('i'), 'I') << "the locale does not fold i otherwise";
        CheckFold();
    }
    {
        ScopedLocale german("de_DE", "ISO-8859-1");
        ASSERT_TRUE(german.ok()) << "localedef could not build de_DE.ISO-8859-1";
        ASSERT_EQ(LocaleLower(0xC4), 0xE4) << "the locale does not fold the diaeresis";
        CheckFold();
    }
}

}  // namespace

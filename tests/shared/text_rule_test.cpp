// The byte rule of the text conversion: every LF and TAB replaced wherever it stands in the
// groups the rule looks at together, every other byte as it is, for every setting.
#include "shared/text_rule.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// 'ByTheRule()' - the rule spelled out byte by byte, as the settings describe it.
std::string ByTheRule(const std::string& text, int blanks, bool lfToCrLf)
{
    std::string out;
    for (char c : text) {
        if (c == '\n' && lfToCrLf) out += "\r\n";
        else if (c == '\t' && blanks > 0) out.append(static_cast<std::size_t>(blanks), ' ');
        else out += c;
    }
    return out;
}

// 'Converted()' - the text through ConvertBytes.
std::string Converted(const std::string& text, int blanks, bool lfToCrLf)
{
    std::vector<std::uint8_t> out(ConvertedRoom(text.size()) + 1);
    std::size_t length = ConvertBytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), out.data(),
                                      blanks, lfToCrLf);
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

TEST(TextRule, ConvertsEveryLfAndTabWhereverItStands)
{
    EXPECT_EQ(Converted("a\tb\n", 5, true), "a     b\r\n");
    EXPECT_EQ(Converted("x\r\n", 5, true), "x\r\r\n");   // a CR already there stays
    EXPECT_EQ(Converted("", 5, true), "");
    EXPECT_EQ(Converted("a\tb\n", 0, false), "a\tb\n");
    EXPECT_EQ(Converted("\t", 20, true), std::string(20, ' '));

    // Texts of every length up to a few groups, with the bytes that change at every place
    // and bytes of every value around them.
    std::mt19937 random(7);
    const char pool[] = {'\n', '\t', '\r', ' ', 'a', '\x1a', '\x0c', '\xff', '\0', '\x0a', '\x09', '\x89'};
    for (int length = 0; length <= 40; ++length)
        for (int sample = 0; sample < 30; ++sample) {
            std::string text;
            for (int i = 0; i < length; ++i) text += pool[random() % sizeof pool];
            for (int blanks : {0, 1, 5, 20})
                for (bool lf : {false, true})
                    ASSERT_EQ(Converted(text, blanks, lf), ByTheRule(text, blanks, lf))
                        << "length " << length << " blanks " << blanks << " lf " << lf;
        }
}

}  // namespace

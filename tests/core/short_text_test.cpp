/*
 * Checks a bounded text value and the functions over it: search, copy, delete, joining, storing,
 * comparison, decimal output, upper case and the display of control bytes. Most tests walk a table
 * of inputs and wanted results, with positions counted from 1 and 0 meaning not found. Inputs
 * holding a byte zero are built from a std::string with an explicit length, since a plain C string
 * would end at that byte.
 */
#include "core/short_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Str;
using test::Text;

// After a partial match the search must resume one byte further on: "aab" in "aaab" fails at 1 on
// its third byte and is found at 2. An empty pattern is found at 1, except in an empty text.
TEST(TextPos, FindsTheFirstOccurrenceByteForByte) {
    struct Case {
        const char* sub;
        const char* text;
        int want;
    } cases[] = {
        {"", "", 0},        {"", "abc", 1},     {"a", "", 0},
        {"abcd", "abc", 0}, {"abc", "abc", 1},  {"c", "abc", 3},
        {"ab", "xabab", 2}, {"aab", "aaab", 2}, {"logged off", "LOGGED OFF", 0},
        {"bc", "abd", 0},   {"d", "abcd", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextPos(c.sub, c.text), c.want) << c.sub << " in " << c.text;
}

TEST(TextPos, SeesByteZeroAndHighBytes) {
    std::string text("ab\0c\xFF", 5);
    EXPECT_EQ(TextPos(Text(std::string("\0c", 2)), Text(text)), 3);
    EXPECT_EQ(TextPos(Text("\xFF"), Text(text)), 5);
    EXPECT_EQ(TextPos(Text(std::string("b\0d", 3)), Text(text)), 0);
}

// An index below 1 counts as 1 and leaves the count whole, so -7 with count 2 still gives "ab".
TEST(TextCopy, ClampsIndexAndCount) {
    struct Case {
        int index, count;
        const char* want;
    } cases[] = {
        {1, 3, "abc"}, {0, 2, "ab"}, {-7, 2, "ab"}, {4, 255, "def"}, {6, 1, "f"},
        {7, 1, ""},    {300, 1, ""}, {2, 0, ""},    {2, -1, ""},     {3, 2, "cd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(TextCopy("abcdef", c.index, c.count)), c.want) << c.index << " " << c.count;
}

// Unlike in TextCopy, places before the text use up the count: index -2 with count 4 covers -2 to
// 1, so only the "a" goes.
TEST(TextDelete, FollowsTheIndexZeroRule) {
    struct Case {
        const char* text;
        int index, count;
        const char* want;
    } cases[] = {
        {"abcdef", 0, 3, "cdef"},   {"abcdef", 0, 6, "f"},    {"abcdef", 0, 1, "abcdef"},
        {"abcdef", 3, 255, "ab"},   {"abc", 5, 1, "abc"},     {"abc", 2, 0, "abc"},
        {"abc", 2, -4, "abc"},      {"abcdef", 2, 2, "adef"}, {"", 0, 5, ""},
        {"abc", 4, 1, "abc"},       {"abc", 3, 1, "ab"},      {"abc", 1, 3, ""},
        {"abcdef", -2, 4, "bcdef"},
    };
    for (const Case& c : cases) {
        ShortText s(c.text);
        TextDelete(s, c.index, c.count);
        EXPECT_EQ(Str(s), c.want) << c.text << " " << c.index << " " << c.count;
    }
}

TEST(TextDelete, HugeCountsDoNotWrap) {
    ShortText s = ShortText::Repeat('x', 255);
    // Index plus count exceeds a 32-bit int here, so an end computed by plain addition would
    // overflow.
    TextDelete(s, 200, 2147483647);
    EXPECT_EQ(s.Length(), 199);
}

TEST(ShortText, JoiningKeepsTheFirst255Characters) {
    ShortText left = ShortText::Repeat('L', 250);
    ShortText joined = left + "0123456789";
    EXPECT_EQ(Str(joined), std::string(250, 'L') + "01234");
    EXPECT_EQ(Str(joined + "more"), Str(joined));
    ShortText full = ShortText::Repeat('x', 255);
    full.AppendByte('y');
    EXPECT_EQ(Str(full), std::string(255, 'x'));
}

TEST(ShortText, StoringKeepsTheFirst255Characters) {
    std::string long_text(300, 'a');
    // The 'z' is character 255, the last one kept, so a limit one too low would show.
    long_text[254] = 'z';
    EXPECT_EQ(Str(ShortText(long_text.c_str())), long_text.substr(0, 255));
    EXPECT_EQ(Str(Text(long_text)), long_text.substr(0, 255));
    EXPECT_EQ(ShortText::Repeat('r', 400).Length(), 255);
}

TEST(ShortText, EqualityNeedsSameLengthAndBytes) {
    EXPECT_EQ(ShortText("abc"), Text("abc"));
    EXPECT_FALSE(ShortText("abc") == ShortText("ABC"));
    // The trailing zero counts: the lengths are 2 and 3.
    EXPECT_FALSE(ShortText("ab") == Text(std::string("ab\0", 3)));
    EXPECT_EQ(Text(std::string("a\0b", 3)), Text(std::string("a\0b", 3)));
}

TEST(IntToText, WritesPlainDecimal) {
    struct Case {
        int32_t n;
        const char* want;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {-1, "-1"},
        {-25536, "-25536"},
        {2147483647, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    // INT32_MIN has no positive int32_t counterpart, so negating before taking digits would
    // overflow.
    for (const Case& c : cases) EXPECT_EQ(Str(IntToText(c.n)), c.want);
}

TEST(UpperCase, ChangesOnlyAToZ) {
    // The counter is an int because a uint8_t would wrap to 0 and never reach 256.
    for (int byte = 0; byte < 256; ++byte) {
        bool small = byte >= 'a' && byte <= 'z';
        EXPECT_EQ(UpperCase(static_cast<uint8_t>(byte)), small ? byte - 32 : byte) << byte;
    }
}

// Every byte value once: the controls 0-31 and 127 become '?', one for
// one, and every other byte, the glyphs 128-255 among them, stays.
TEST(ShownText, ShowsEachControlByteAsOneQuestionMark) {
    for (int byte = 0; byte < 256; ++byte) {
        const uint8_t typed[3] = {'A', static_cast<uint8_t>(byte), 'B'};
        ShortText shown = ShownText(ShortText::FromBytes(typed, 3));
        const bool control = byte < 32 || byte == 127;
        // Stops the test on a wrong length, since the checks below read places 1 to 3.
        ASSERT_EQ(shown.Length(), 3) << byte;
        EXPECT_EQ(shown.At(2), control ? '?' : byte) << byte;
        EXPECT_EQ(shown.At(1), 'A');
        EXPECT_EQ(shown.At(3), 'B');
    }
}

}  // namespace
}  // namespace zephr

/*
 * Checks code page 437 against Unicode in both directions, then the test that tells UTF-8 text
 * from code page bytes, mostly through tables of input and expected result.
 */
#include "core/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Str;
using test::Text;

// Every code page 437 byte comes back from its Unicode character.
TEST(Cp437, EachByteIsTheByteOfItsOwnCharacter) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int byte = 0; byte < 256; ++byte) {
        uint8_t back = 0;
        ASSERT_TRUE(Cp437ByteOf(Cp437CodePoint(static_cast<uint8_t>(byte)), back)) << byte;
        EXPECT_EQ(back, byte);
    }
}

TEST(Cp437, FromUtf8TakesEachCharacterItHasAGlyphForAndMarksTheRest) {
    const struct {
        const char* what;
        std::string utf8;
        std::string cp437;
    } cases[] = {
        {"ASCII", "Quintel BBS", "Quintel BBS"},
        {"letters with accents", "Z\xC3\xBCrich Caf\xC3\xA9", "Z\x81rich Caf\x82"},
        {"a box piece and a Greek letter", "\xE2\x94\x80\xCE\xB1", "\xC4\xE0"},
        {"the euro sign, which it lacks", "5 \xE2\x82\xAC", "5 ?"},
        {"a character of four bytes", "\xF0\x9F\x98\x80!", "?!"},
        {"a byte that is no UTF-8", "Caf\x82", "Caf?"},
        {"a character cut short", "A\xE2\x82", "A??"},
        {"an overlong form", "\xC0\xAF", "??"},
        {"a UTF-16 surrogate", "\xED\xA0\x80", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"a zero byte", std::string("A\0B", 3), std::string("A\0B", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(Str(Cp437FromUtf8(Text(c.utf8))), c.cp437) << c.what;
}

// Plain ASCII and empty text count as false, since no high byte is there to show UTF-8; one stray
// byte after a good character also gives false.
TEST(Cp437, UTF8IsSeenWhereEveryHighByteBelongsToACharacter) {
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"Quintel BBS", false},
        {"Z\xC3\xBCrich", true},
        {"Z\x81rich", false},
        {"\xE2\x94\x80\xE2\x94\x80", true},
        {"Z\xC3\xBC\x81", false},
        {"\xC3", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeUtf8(Text(c.text)), c.utf8) << c.text;
}

}  // namespace
}  // namespace zephr

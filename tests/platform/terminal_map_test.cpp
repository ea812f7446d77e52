// The terminal's spelling of the PC screen: the palette in ANSI order, the
// code-page-437 glyphs in UTF-8 and in plain ASCII, the locale test and the
// reading of the terminal's cursor report.
#include "platform/common/terminal_map.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/board.h"

namespace zephr::platform {
namespace {

// PC numbers hold blue in bit 0 and red in bit 2, while ANSI numbers have these two swapped. PC 3
// (011, cyan) thus becomes 110, ANSI 6, and 30 + 6 = 36. The bright half adds 60: PC 9 gives 34 +
// 60 = 94.
TEST(TerminalColours, EveryPcColourHasItsAnsiNumber) {
    // PC: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright.
    const int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    // Eight entries, since a background here has no bright half. Both tables are literals, so the
    // test does not depend on the bit swap it checks.
    const int kBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(ForegroundSgr(static_cast<uint8_t>(pc)), kForeground[pc]) << pc;
    for (int pc = 0; pc < 8; ++pc)
        EXPECT_EQ(BackgroundSgr(static_cast<uint8_t>(pc)), kBackground[pc]) << pc;
}

std::string Utf8Of(int byte) {
    // Three bytes hold any code point up to U+FFFF. The glyph has no terminator, so its length
    // comes from the returned count.
    uint8_t out[3];
    int count = Cp437Utf8(static_cast<uint8_t>(byte), out);
    return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(count));
}

// The one code point of a UTF-8 glyph, or -1 when the bytes are not one.
long CodePoint(const std::string& utf8) {
    // Where char is signed, 0xE2 would read as -30 and pass for less than 0x80, so bytes are
    // widened as unsigned.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    if (utf8.size() == 1 && byte(0) < 0x80) return byte(0);
    if (utf8.size() == 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        // For Ç, bytes C3 87: 0x03 << 6 is 0xC0, and adding 0x07 gives 0xC7.
        long code = (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
        // An overlong form is refused: C1 81 would decode to 0x41, which fits in one byte.
        return code >= 0x80 ? code : -1;
    }
    if (utf8.size() == 3 && (byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 &&
        (byte(2) & 0xC0) == 0x80) {
        // For ☺, bytes E2 98 BA: 0x2000, 0x600 and 0x3A make 0x263A.
        long code = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        return code >= 0x800 ? code : -1;
    }
    // An empty string, a stray continuation byte and two glyphs in a row end here too.
    return -1;
}

TEST(TerminalGlyphs, BytesShowTheirCodePage437Glyphs) {
    // Samples from the control range, ASCII, the accented letters, the box pieces and the two ends
    // of the table. Byte 255 must be the no-break space U+00A0, not the plain blank of byte 32.
    const struct {
        int byte;
        const char* glyph;
    } kCases[] = {
        {0, " "},   {1, "☺"},   {3, "♥"},   {7, "•"},   {8, "◘"},   {9, "○"},
        {10, "◙"},  {13, "♪"},  {14, "♫"},  {26, "→"},  {27, "←"},  {31, "▼"},
        {32, " "},  {'A', "A"}, {'~', "~"}, {127, "⌂"}, {128, "Ç"}, {155, "¢"},
        {176, "░"}, {179, "│"}, {191, "┐"}, {192, "└"}, {196, "─"}, {217, "┘"},
        {218, "┌"}, {219, "█"}, {224, "α"}, {248, "°"}, {254, "■"}, {255, "\u00A0"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Utf8Of(c.byte), c.glyph) << "byte " << c.byte;
}

TEST(TerminalGlyphs, EveryByteIsOnePrintableCodePointOfItsOwn) {
    // Holds code points already met; insert reports false for a repeat, which exposes two bytes
    // drawn alike.
    std::set<long> seen;
    for (int byte = 0; byte < 256; ++byte) {
        long code = CodePoint(Utf8Of(byte));
        ASSERT_NE(code, -1) << "byte " << byte << " is not one UTF-8 character";
        // Refuses C0 controls, DEL and the C1 range 0x80-0x9F, which a terminal may act on instead
        // of drawing.
        EXPECT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0))
            << "byte " << byte << " is a control";
        // Byte 0 is left out before the insert; otherwise byte 32 would be reported as a duplicate
        // of it.
        if (byte == 0) continue;  // a blank, as 32 is
        EXPECT_TRUE(seen.insert(code).second) << "byte " << byte << " shares its glyph";
    }
    // The upper half agrees with the table the tests use to read files.
    for (int byte = 128; byte < 256; ++byte)
        EXPECT_EQ(Utf8Of(byte), test::Cp437ToUtf8(std::string(1, static_cast<char>(byte)))) << byte;
}

TEST(TerminalGlyphs, WithoutUtf8BoxesUseLineDrawingAndTheRestPlainAscii) {
    // With the flag set, the character is a letter of the DEC line-drawing set: 'q' is a
    // horizontal line, 'x' a vertical one. Double lines fall back to single ones, so 201 and 218
    // both give 'l'.
    const struct {
        int byte;
        char character;
        bool lineDrawing;
    } kCases[] = {
        {'A', 'A', false}, {' ', ' ', false}, {'~', '~', false}, {218, 'l', true},
        {196, 'q', true},  {191, 'k', true},  {179, 'x', true},  {192, 'm', true},
        {217, 'j', true},  {197, 'n', true},  {195, 't', true},  {180, 'u', true},
        {194, 'w', true},  {193, 'v', true},  {201, 'l', true},  {205, 'q', true},
        {186, 'x', true},  {188, 'j', true},  {254, '`', true},  {248, 'f', true},
        {177, 'a', true},  {130, 'e', false}, {142, 'A', false}, {164, 'n', false},
        {0, ' ', false},   {27, '?', false},  {127, '?', false}, {155, 'c', false},
        {255, ' ', false}, {7, '?', false},
    };
    for (const auto& c : kCases) {
        AsciiGlyph g = Cp437Ascii(static_cast<uint8_t>(c.byte));
        EXPECT_EQ(g.character, c.character) << "byte " << c.byte;
        EXPECT_EQ(g.lineDrawing, c.lineDrawing) << "byte " << c.byte;
    }
    for (int byte = 0; byte < 256; ++byte) {
        AsciiGlyph g = Cp437Ascii(static_cast<uint8_t>(byte));
        EXPECT_TRUE(g.character >= 32 && g.character < 127) << "byte " << byte;
        // The flag may go only with 0x60-0x7E, where the line-drawing set has its graphics. The
        // same letter without the flag is plain text.
        EXPECT_TRUE(!g.lineDrawing || (g.character >= 0x60 && g.character < 0x7F))
            << "byte " << byte;
    }
}

TEST(TerminalLocale, TheFirstSettingThatIsSetDecides) {
    // Null and "" both count as unset, so the search goes on to the next setting. A set value ends
    // it even when it is not UTF-8: "C" in the first place beats two UTF-8 settings after it.
    const struct {
        const char *lcAll, *lcCtype, *lang;
        bool utf8;
    } kCases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {"", "", "C.UTF-8", true},
        {nullptr, "de_DE.utf8", nullptr, true},
        {nullptr, "fr_FR.Utf-8", "C", true},
        {"C", "en_US.UTF-8", "en_US.UTF-8", false},
        {"POSIX", nullptr, nullptr, false},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, "ja_JP.eucJP", "en_US.UTF-8", false},
        {nullptr, nullptr, "utf", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(LocaleIsUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCtype ? c.lcCtype : "-") << " "
            << (c.lang ? c.lang : "-");
}

TEST(TerminalCursorReport, FindsTheAnswerAmongOtherBytes) {
    // The report gives row before column, both counted from 1, so zero or a missing number is
    // refused. The literal split after \x1B keeps the digits 12 out of the hex escape; that case
    // lacks the bracket.
    const struct {
        std::string bytes;
        bool found;
        int row, column;
    } kCases[] = {
        {"\x1B[12;40R", true, 12, 40},
        {"ls\x1B[3;1R", true, 3, 1},            // keys typed before the answer
        {"\x1B[5n\x1B[25;80Rx", true, 25, 80},  // another sequence first
        {"\x1B[12;40", false, 0, 0},            // not complete yet
        {"\x1B[;5R", false, 0, 0},
        {"\x1B[0;5R", false, 0, 0},
        {"\x1B[4;R", false, 0, 0},
        {"\x1B"
         "12;40R",
         false, 0, 0},
        {"\x1B[123456;1R", false, 0, 0},  // no terminal is that tall
        {"", false, 0, 0},
    };
    for (const auto& c : kCases) {
        // Starting from zero lets the checks below also show that a refused report leaves no
        // half-read row behind, as "4;" might.
        int row = 0, column = 0;
        EXPECT_EQ(ParseCursorReport(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                    static_cast<int>(c.bytes.size()), row, column),
                  c.found)
            << test::Cp437ToUtf8(c.bytes);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
}

}  // namespace
}  // namespace zephr::platform

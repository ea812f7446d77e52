#include "platform/common/terminal_map.h"

#include "platform/code_page.h"

namespace zephr::platform {

namespace {

// PC colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The lower half of code page 437 as the PC draws it, in Unicode: 0 is a
// blank cell, 1-31 and 127 are symbols. The upper half is the board's own
// table (platform/code_page.h).
constexpr char16_t kLowerHalf[128] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
};

// Bytes 128-175 without their accents; '?' where no letter comes close.
constexpr char kPlainLatin[] =
    "CueaaaaceeeiiiAAE??ooouuyOUc?YPfaiounNao?--??"
    "!<>";
// Bytes 179-218, single and double box pieces, as DEC line-drawing pieces.
constexpr char kBoxPieces[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
// Both tables are indexed by byte minus the first of their range, so a missing or extra character
// would shift the rest; the 2 counts the inclusive end and the closing NUL.
static_assert(sizeof kPlainLatin == 175 - 128 + 2 && sizeof kBoxPieces == 218 - 179 + 2);

// DEC line-drawing characters for single symbols that have one.
char LineDrawingSymbol(uint8_t byte) {
    // 0 means that the byte has no such symbol, which Cp437Ascii takes as the sign to try its
    // other tables.
    switch (byte) {
        case 4:
            return '`';  // diamond
        case 156:
            return '}';  // pound sign
        case 176:
        case 177:
        case 178:
            return 'a';  // shades
        case 227:
            return '{';  // pi
        case 241:
            return 'g';  // plus-minus
        case 242:
            return 'z';  // greater or equal
        case 243:
            return 'y';  // less or equal
        case 248:
            return 'f';  // degree
        case 249:
        case 250:
            return '~';  // centred dot
        case 254:
            return '`';  // the square mark; the diamond is the nearest
        default:
            return 0;
    }
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-blind search for "utf-8" or "utf8".
bool NamesUtf8(const char* name) {
    for (const char* at = name; *at != '\0'; ++at) {
        const char* p = at;
        // The tests run left to right and stop at the first mismatch, the closing NUL included, so
        // nothing past the end of the name is read.
        if (LowerAscii(p[0]) != 'u' || LowerAscii(p[1]) != 't' || LowerAscii(p[2]) != 'f') continue;
        p += 3;
        if (*p == '-') ++p;
        // Another character here, as in "utf-16", only ends this attempt; the search goes on from
        // the next letter.
        if (*p == '8') return true;
    }
    return false;
}

bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// Reads digits at bytes[at]; false when there are none or too many.
bool ReadNumber(const uint8_t* bytes, int count, int& at, int& number) {
    int start = at;
    number = 0;
    // Five digits at most keep number within 99999. A sixth stays at bytes[at], where the caller
    // finds it instead of its ';' or 'R' and gives up this start.
    while (at < count && IsDigit(bytes[at]) && at - start < 5)
        number = number * 10 + (bytes[at++] - '0');
    // A number of 0 is refused as well, as rows and columns count from 1.
    return at > start && number > 0;
}

}  // namespace

int ForegroundSgr(uint8_t pc) {
    // Bit 3 picks the bright half, and the low three bits go through the table: 12 gives 90 + 1 =
    // 91, and 1 gives 30 + 4 = 34.
    return ((pc & 8) != 0 ? 90 : 30) + kAnsiOrder[pc & 7];
}

int BackgroundSgr(uint8_t pc) {
    // Only the low three bits count, so 9 gives 44 just as 1 does.
    return 40 + kAnsiOrder[pc & 7];
}

char16_t Cp437CodePoint(uint8_t byte) {
    return byte < 0x80 ? kLowerHalf[byte] : kCp437UpperHalf[byte - 0x80];
}

int Cp437Utf8(uint8_t byte, uint8_t out[3]) {
    char16_t code = Cp437CodePoint(byte);
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | code >> 6);
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | code >> 12);
    out[1] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
}

AsciiGlyph Cp437Ascii(uint8_t byte) {
    if (byte >= 32 && byte < 127) return {static_cast<char>(byte), false};
    // The symbols come before the letters: 156 lies within 128-175 too, and kPlainLatin has only
    // '?' for it.
    if (char symbol = LineDrawingSymbol(byte)) return {symbol, true};
    // Byte 196 takes entry 17, 'q', the horizontal line.
    if (byte >= 179 && byte <= 218) return {kBoxPieces[byte - 179], true};
    if (byte >= 128 && byte <= 175) return {kPlainLatin[byte - 128], false};
    if (byte == 0 || byte == 255) return {' ', false};
    return {'?', false};
}

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
    const char* settings[3] = {lcAll, lcCtype, lang};
    // The first setting with any text decides, even against a later one: "C" in lcAll gives false
    // though lang says "en_US.UTF-8".
    for (const char* setting : settings)
        if (setting != nullptr && setting[0] != '\0') return NamesUtf8(setting);
    return false;
}

bool ParseCursorReport(const uint8_t* bytes, int count, int& row, int& column) {
    // Every position is tried as a start, so a key sequence ahead of the answer costs only its own
    // attempt. The first whole answer wins.
    for (int start = 0; start + 1 < count; ++start) {
        if (bytes[start] != 0x1B || bytes[start + 1] != '[') continue;
        int at = start + 2, r = 0, c = 0;
        // The bounds are checked before each byte is read, so an answer cut off at the end of the
        // bytes is not taken.
        if (!ReadNumber(bytes, count, at, r) || at >= count || bytes[at++] != ';') continue;
        if (!ReadNumber(bytes, count, at, c) || at >= count || bytes[at] != 'R') continue;
        // The caller's variables are set only after the 'R' is seen: ESC "[1;5C" leaves them
        // alone, while ESC "[12;40R" gives row 12 and column 40.
        row = r;
        column = c;
        return true;
    }
    return false;
}

}  // namespace zephr::platform

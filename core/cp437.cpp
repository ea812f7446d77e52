#include "core/cp437.h"

namespace zephr {

namespace {

// Code page 437's upper half as Unicode code points; its lower half is ASCII.
constexpr uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

constexpr uint8_t kNoGlyph = '?';

}  // namespace

uint16_t Cp437CodePoint(uint8_t byte) {
    return byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
}

bool Cp437ByteOf(uint32_t point, uint8_t& byte) {
    byte = static_cast<uint8_t>(point);
    if (point < 0x80) return true;
    for (int at = 0; at < 128; ++at)
        if (kUpperHalf[at] == point) {
            byte = static_cast<uint8_t>(0x80 + at);
            return true;
        }
    return false;
}

Utf8Character Utf8CharacterAt(const uint8_t* bytes, int count) {
    const uint8_t lead = bytes[0];
    if (lead < 0x80) return {lead, 1};
    // The lead byte gives the length and the top bits; the shortest form
    // only, no UTF-16 surrogate, nothing past U+10FFFF.
    const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || length > count) return {0, 0};
    uint32_t point = lead & (0x7F >> length);
    for (int at = 1; at < length; ++at) {
        if ((bytes[at] & 0xC0) != 0x80) return {0, 0};
        point = point << 6 | (bytes[at] & 0x3F);
    }
    constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kShortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {0, 0};
    return {point, length};
}

ShortText Cp437FromUtf8(const ShortText& text) {
    ShortText out;
    for (int at = 1; at <= text.Length();) {
        const Utf8Character c = Utf8CharacterAt(text.Bytes() + at - 1, text.Length() - at + 1);
        uint8_t byte = 0;
        out.AppendByte(c.length > 0 && Cp437ByteOf(c.codePoint, byte) ? byte : kNoGlyph);
        at += c.length == 0 ? 1 : c.length;
    }
    return out;
}

bool LooksLikeUtf8(const ShortText& text) {
    bool above127 = false;
    for (int at = 1; at <= text.Length();) {
        const Utf8Character c = Utf8CharacterAt(text.Bytes() + at - 1, text.Length() - at + 1);
        if (c.length == 0) return false;
        above127 = above127 || c.length > 1;
        at += c.length;
    }
    return above127;
}

}  // namespace zephr

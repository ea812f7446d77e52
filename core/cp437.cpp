/*
 * Translates between code page 437 and Unicode, and reads UTF-8 a character at a time. Bytes below
 * 0x80 map to themselves; the rest use kCp437UpperHalf, indexed one way and searched the other.
 * Both text functions step with Utf8CharacterAt.
 */
#include "core/cp437.h"

#include "platform/code_page.h"

namespace zephr {

namespace {

constexpr uint8_t kNoGlyph = '?';

}  // namespace

uint16_t Cp437CodePoint(uint8_t byte) {
    return byte < 0x80 ? byte : kCp437UpperHalf[byte - 0x80];
}

bool Cp437ByteOf(uint32_t point, uint8_t& byte) {
    // Set even when the result is false, so test the result before using byte.
    byte = static_cast<uint8_t>(point);
    if (point < 0x80) return true;
    for (int at = 0; at < 128; ++at)
        if (kCp437UpperHalf[at] == point) {
            byte = static_cast<uint8_t>(0x80 + at);
            return true;
        }
    return false;
}

Utf8Character Utf8CharacterAt(const uint8_t* bytes, int count) {
    // Read before count is looked at, so count must be at least 1.
    const uint8_t lead = bytes[0];
    if (lead < 0x80) return {lead, 1};
    // The lead byte gives the length and the top bits; the shortest form
    // only, no UTF-16 surrogate, nothing past U+10FFFF.
    const int length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || length > count) return {0, 0};
    // Keeps the lead's payload bits: for C3 A9, C3 & 1F is 3, then 3 << 6 | 29 gives E9.
    uint32_t point = lead & (0x7F >> length);
    for (int at = 1; at < length; ++at) {
        if ((bytes[at] & 0xC0) != 0x80) return {0, 0};
        point = point << 6 | (bytes[at] & 0x3F);
    }
    // Indexed by length: E0 82 A9 yields A9, below 0x800, and is refused.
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
        // A length of 0 must still advance one byte, or the loop would never end.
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

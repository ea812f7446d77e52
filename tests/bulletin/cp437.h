// Test helper: the bulletin's glyphs written as UTF-8 in test sources,
// turned into the single code-page-437 bytes the files hold.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zephr::test {

// Bytes below 0x80 pass unchanged; anything else must match a whole glyph of the table. "│A", four
// bytes in UTF-8, gives the two bytes B3 41.
inline std::string Cp437(const std::string& utf8) {
    static const struct {
        const char* glyph;
        char byte;
    } kGlyphs[] = {
        {"│", '\xB3'}, {"─", '\xC4'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'},
        {"┘", '\xD9'}, {"├", '\xC3'}, {"┤", '\xB4'}, {"┬", '\xC2'}, {"┴", '\xC1'},
        {"┼", '\xC5'}, {"■", '\xFE'}, {"°", '\xF8'},
    };
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        bool known = false;
        for (const auto& g : kGlyphs) {
            std::string glyph(g.glyph);
            // Compares all bytes of the glyph, since the box-drawing glyphs share their first
            // byte.
            if (utf8.compare(i, glyph.size(), glyph) == 0) {
                out += g.byte;
                i += glyph.size();
                known = true;
                break;
            }
        }
        if (!known) {
            ADD_FAILURE() << "no code page 437 glyph at byte " << i << " of " << utf8;
            // ADD_FAILURE does not leave the function, and without this return the loop would stay
            // at the same byte forever.
            return out;
        }
    }
    return out;
}

}  // namespace zephr::test

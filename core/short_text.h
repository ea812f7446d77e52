// ShortText: the one text type of the program. A byte string of at most
// 255 characters held by value; every operation clamps instead of failing.
#pragma once

#include <stdint.h>

#include "core/bytes.h"

namespace zephr {

class ShortText {
  public:
    static constexpr int kCapacity = 255;

    constexpr ShortText() = default;
    // A copy takes the text's bytes, not the whole capacity: texts are
    // copied often and are mostly short.
    ShortText(const ShortText& other) : length_(other.length_) {
        CopyBytes(bytes_, other.bytes_, length_);
    }
    ShortText& operator=(const ShortText& other) {
        if (this != &other) {
            length_ = other.length_;
            CopyBytes(bytes_, other.bytes_, length_);
        }
        return *this;
    }
    // A NUL-terminated literal; bytes past the capacity are dropped.
    ShortText(const char* literal);  // NOLINT: literals read naturally as texts
    static ShortText FromBytes(const uint8_t* bytes, int count);
    static ShortText Repeat(uint8_t byte, int count);

    int Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    const uint8_t* Bytes() const { return bytes_; }
    // Positions count from 1.
    uint8_t At(int position) const { return bytes_[position - 1]; }

    // Keep the first 255 characters of the joined text.
    ShortText& Append(const ShortText& tail);
    ShortText& AppendByte(uint8_t byte);
    ShortText& AppendBytes(const uint8_t* bytes, int count);

    friend ShortText operator+(ShortText head, const ShortText& tail) { return head.Append(tail); }
    friend bool operator==(const ShortText& a, const ShortText& b);

  private:
    uint8_t length_ = 0;
    uint8_t bytes_[kCapacity];  // only the first length_ are ever read
};

// Position of the first occurrence of sub in s, 0 when absent; an empty s
// gives 0, an empty sub in a non-empty s gives 1.
int TextPos(const ShortText& sub, const ShortText& s);
// At most count characters of s from index on; index below 1 counts as 1.
ShortText TextCopy(const ShortText& s, int index, int count);
// Removes count characters from index on. Index 0 keeps nothing before it,
// so it removes the first count - 1 characters.
void TextDelete(ShortText& s, int index, int count);
ShortText IntToText(int32_t n);
// The same for sizes and places in files, which pass 2 GiB.
ShortText Int64ToText(int64_t n);
// a to z only; every other byte stays.
uint8_t UpperCase(uint8_t byte);

// The one rule for text that others see but did not write (what callers
// typed, a name on the sysop's error line): each control byte, 0-31 and
// 127, shows as '?', one for one, so the text can neither move, clear or
// recolour a screen nor break a line, and keeps its width. Bytes 128-255
// are code page 437 glyphs and stay.
inline uint8_t ShownByte(uint8_t byte) {
    constexpr uint8_t kDelete = 127;
    return byte < ' ' || byte == kDelete ? '?' : byte;
}
ShortText ShownText(const ShortText& text);

}  // namespace zephr

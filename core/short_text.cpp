#include "core/short_text.h"

#include "core/bytes.h"

namespace zephr {

namespace {
int Clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}
}  // namespace

ShortText::ShortText(const char* literal) {
    // The capacity is tested first: length_ stops at 255, the most its byte can hold, and the
    // literal is not read beyond that.
    while (length_ < kCapacity && literal[length_] != '\0') {
        bytes_[length_] = static_cast<uint8_t>(literal[length_]);
        ++length_;
    }
}

ShortText ShortText::FromBytes(const uint8_t* bytes, int count) {
    ShortText text;
    text.AppendBytes(bytes, count);
    return text;
}

ShortText ShortText::Repeat(uint8_t byte, int count) {
    ShortText text;
    for (int i = 0; i < count && text.length_ < kCapacity; ++i) text.bytes_[text.length_++] = byte;
    return text;
}

ShortText& ShortText::Append(const ShortText& tail) {
    // A text may be appended to itself: the bytes read end where the new ones begin.
    return AppendBytes(tail.bytes_, tail.length_);
}

ShortText& ShortText::AppendByte(uint8_t byte) {
    if (length_ < kCapacity) bytes_[length_++] = byte;
    return *this;
}

ShortText& ShortText::AppendBytes(const uint8_t* bytes, int count) {
    int room = kCapacity - length_;
    // A negative count takes nothing; with 250 bytes held, a count of 10 takes 5.
    int taken = Clamp(count, 0, room);
    CopyBytes(bytes_ + length_, bytes, taken);
    length_ = static_cast<uint8_t>(length_ + taken);
    return *this;
}

bool operator==(const ShortText& a, const ShortText& b) {
    if (a.length_ != b.length_) return false;
    for (int i = 0; i < a.length_; ++i)
        if (a.bytes_[i] != b.bytes_[i]) return false;
    return true;
}

int TextPos(const ShortText& sub, const ShortText& s) {
    if (s.Empty()) return 0;
    if (sub.Empty()) return 1;
    const uint8_t* found = FindBytes(s.Bytes(), s.Length(), sub.Bytes(), sub.Length());
    return found ? static_cast<int>(found - s.Bytes()) + 1 : 0;
}

ShortText TextCopy(const ShortText& s, int index, int count) {
    if (index < 1) index = 1;
    if (count < 0) count = 0;
    if (index > s.Length()) return ShortText();
    // At least 1 here. For "abcdef", index 5 and count 9, 2 are available and "ef" results.
    int available = s.Length() - index + 1;
    return ShortText::FromBytes(s.Bytes() + index - 1, count < available ? count : available);
}

void TextDelete(ShortText& s, int index, int count) {
    if (count <= 0) return;
    // index + count is formed wide so that no count can wrap it around.
    int64_t tailStart = static_cast<int64_t>(index) + count;
    // For "abcdef", index 3 and count 2, this keeps "ab" and the tail from position 5 adds "ef".
    ShortText result = TextCopy(s, 1, index - 1);
    if (tailStart <= s.Length()) result.Append(TextCopy(s, static_cast<int>(tailStart), 255));
    s = result;
}

namespace {

// In the width asked for: the DOS build divides 64 bits slowly, and only
// sizes need them.
template <typename Unsigned, typename Signed>
ShortText DecimalText(Signed n) {
    uint8_t digits[20];
    int count = 0;
    // Work on the magnitude as unsigned so that the lowest value has one too.
    Unsigned magnitude = n < 0 ? Unsigned{0} - static_cast<Unsigned>(n) : static_cast<Unsigned>(n);
    do {
        digits[count++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    ShortText text;
    if (n < 0) text.AppendByte('-');
    while (count > 0) text.AppendByte(digits[--count]);
    return text;
}

}  // namespace

ShortText IntToText(int32_t n) {
    return DecimalText<uint32_t>(n);
}

ShortText Int64ToText(int64_t n) {
    return DecimalText<uint64_t>(n);
}

uint8_t UpperCase(uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') ? static_cast<uint8_t>(byte - 'a' + 'A') : byte;
}

ShortText ShownText(const ShortText& text) {
    ShortText shown;
    for (int i = 0; i < text.Length(); ++i) shown.AppendByte(ShownByte(text.Bytes()[i]));
    return shown;
}

}  // namespace zephr

// Byte helpers for the core. The core must build without a C library, so
// each has a plain loop; hosted builds may use the compiler's fast forms.
// Every fast form has its plain twin beside it, kept callable for the tests.
#pragma once

#include <stdint.h>

namespace zephr {

// The DOS build is 386 code in real mode (ZEPHR_X86_16): there a string
// instruction (repne scasb, rep movsb) takes about a cycle a byte where a
// loop takes five, and a 64-bit mask, built from 32-bit halves in memory,
// costs more than it saves. The byte helpers below use those instructions
// there, and the scans of many lines go a line at a time.
#if defined(ZEPHR_X86_16)
inline constexpr bool kStringInstructions = true;
#else
inline constexpr bool kStringInstructions = false;
#endif

// The bytes of a NUL-terminated text before its NUL; usable when compiling.
constexpr int32_t TextLength(const char* text) {
    int32_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

// Inline: the copies are short and many.
inline void CopyBytes(uint8_t* to, const uint8_t* from, int32_t count) {
#if __STDC_HOSTED__
    if (count > 0) __builtin_memcpy(to, from, static_cast<unsigned long>(count));
#elif defined(ZEPHR_X86_16)
    if (count > 0) asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(count) : : "memory");
#else
    for (int32_t i = 0; i < count; ++i) to[i] = from[i];
#endif
}
// As CopyBytes, for ranges that may overlap.
void MoveBytes(uint8_t* to, const uint8_t* from, int32_t count);
void MoveBytesPlain(uint8_t* to, const uint8_t* from, int32_t count);
#if defined(ZEPHR_X86_16)
// Inline where a call costs as much as the string instruction: the scans
// compare texts and look for a byte at many places.
inline bool SameBytes(const uint8_t* a, const uint8_t* b, int32_t count) {
    if (count <= 0) return true;
    bool same;
    asm("repe cmpsb" : "=@ccz"(same), "+S"(a), "+D"(b), "+c"(count) : : "memory");
    return same;
}
// First byte equal to value in [from, from + count), or nullptr.
inline const uint8_t* FindByte(const uint8_t* from, int32_t count, uint8_t value) {
    if (count <= 0) return nullptr;
    bool found;
    asm("repne scasb" : "=@ccz"(found), "+D"(from), "+c"(count) : "a"(value) : "memory");
    return found ? from - 1 : nullptr;
}
#else
bool SameBytes(const uint8_t* a, const uint8_t* b, int32_t count);
// First byte equal to value in [from, from + count), or nullptr.
const uint8_t* FindByte(const uint8_t* from, int32_t count, uint8_t value);
#endif
const uint8_t* FindBytePlain(const uint8_t* from, int32_t count, uint8_t value);
// First byte equal to one of a or b in [from, from + count), or nullptr.
const uint8_t* FindEitherByte(const uint8_t* from, int32_t count, uint8_t a, uint8_t b);
const uint8_t* FindEitherBytePlain(const uint8_t* from, int32_t count, uint8_t a, uint8_t b);
// First place where needle occurs in haystack, or nullptr; an empty needle
// is found at the start.
const uint8_t* FindBytes(const uint8_t* haystack, int32_t haystackLength, const uint8_t* needle,
                         int32_t needleLength);
const uint8_t* FindBytesPlain(const uint8_t* haystack, int32_t haystackLength,
                              const uint8_t* needle, int32_t needleLength);

// For scans of many lines: bit i of marks[s] is set when byte 64 * s + i
// equals value; reads 64 * stretches bytes.
void MarkBytes(const uint8_t* from, int32_t stretches, uint8_t value, uint64_t* marks);
void MarkBytesPlain(const uint8_t* from, int32_t stretches, uint8_t value, uint64_t* marks);
// The number of set bits (without the processor's own instruction, which
// baseline x86-64 lacks).
inline int32_t CountBits(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int32_t>((bits * 0x0101010101010101ull) >> 56);
}
// How many bytes of [from, from + count) equal value.
int32_t CountByte(const uint8_t* from, int32_t count, uint8_t value);
int32_t CountBytePlain(const uint8_t* from, int32_t count, uint8_t value);

}  // namespace zephr

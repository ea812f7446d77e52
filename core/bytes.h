// Byte helpers for the core. The core must build without a C library, so
// each has a plain loop; hosted builds may use the compiler's fast forms.
#pragma once

#include <stdint.h>

namespace zephr {

void CopyBytes(uint8_t* to, const uint8_t* from, int32_t count);
// First byte equal to one of a or b in [from, from + count), or nullptr.
const uint8_t* FindEitherByte(const uint8_t* from, int32_t count, uint8_t a, uint8_t b);
// The portable twin of FindEitherByte, kept callable for the tests.
const uint8_t* FindEitherBytePlain(const uint8_t* from, int32_t count, uint8_t a, uint8_t b);
// First place where needle occurs in haystack, or nullptr.
const uint8_t* FindBytes(const uint8_t* haystack, int32_t haystackLength, const uint8_t* needle,
                         int32_t needleLength);

}  // namespace zephr

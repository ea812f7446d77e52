// CRC-32 (the polynomial of zip and PNG), for the check values of the
// checkpoint: a changed byte in a window of the callers log or of the
// selection file changes it.
#pragma once

#include <stdint.h>

namespace zephr {

inline constexpr uint32_t kCrc32Start = 0;

// The CRC of the bytes that came before (crc), continued over count more.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, int32_t count);

}  // namespace zephr

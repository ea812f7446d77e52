#include "core/crc32.h"

namespace zephr {

namespace {

// Four bits at a time: a table of 64 bytes, where the byte-wide one would
// take 1 KiB of the DOS data segment for windows of a few KiB.
constexpr uint32_t kNibbleTable[16] = {
    0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC, 0x76DC4190, 0x6B6B51F4, 0x4DB26158, 0x5005713C,
    0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C, 0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C,
};

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, int32_t count) {
    crc = ~crc;
    for (int32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        crc = (crc >> 4) ^ kNibbleTable[crc & 15];
        crc = (crc >> 4) ^ kNibbleTable[crc & 15];
    }
    return ~crc;
}

}  // namespace zephr

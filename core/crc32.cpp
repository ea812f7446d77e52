#include "core/crc32.h"

namespace zephr {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;  // reflected, as zip and PNG have it

struct CrcTable {
    uint32_t of[256];
};

constexpr CrcTable MakeTable() {
    CrcTable table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (crc & 1 ? kPolynomial : 0);
        table.of[byte] = crc;
    }
    return table;
}

#if defined(ZEPHR_X86_16)
// In the code segment, read through CS: the data segment has no room for
// its 1 KiB, and a byte at a time is a third of the instructions of a
// smaller table's four bits at a time.
__attribute__((section(".text.crc32_table")))
#endif
constexpr CrcTable kTable = MakeTable();

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, int32_t count) {
    crc = ~crc;
#if defined(ZEPHR_X86_16)
    // Seven instructions a byte: the byte, its index into the table (times
    // four, bh clear), the shifted value xored with the table's entry.
    if (count > 0)
        asm("1:\n\t"
            "movzbw (%%si), %%bx\n\t"  // the byte
            "incw %%si\n\t"
            "xorb %%dl, %%bl\n\t"               // its index: the byte xor the value's low byte
            "shrl $8, %%edx\n\t"                // the value moves on by a byte
            "shlw $2, %%bx\n\t"                 // four bytes an entry
            "xorl %%cs:(%%bx,%%di), %%edx\n\t"  // and takes the entry in
            "loop 1b"
            : "+S"(bytes), "+c"(count), "+d"(crc)
            : "D"(kTable.of)
            : "bx", "memory", "cc");
#else
    for (int32_t i = 0; i < count; ++i) crc = (crc >> 8) ^ kTable.of[(crc ^ bytes[i]) & 0xFF];
#endif
    return ~crc;
}

}  // namespace zephr

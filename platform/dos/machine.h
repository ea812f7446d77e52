// Calls into DOS (int 21h) and the BIOS, and reads and writes outside the
// program's data segment. Data and stack share one segment (DS = ES = SS),
// so a data pointer is an offset in it and travels in a 16-bit register;
// a function pointer is an offset in the code segment.
#pragma once

#include <stdint.h>

namespace zephr::platform::dos {

struct Registers {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
};

// Some BIOSes and DOS extensions use the upper halves of the 32-bit
// registers; the compiler keeps values there, so they are saved around the call.
#define ZEPHR_DOS_CALL(vector)                                                    \
    asm volatile("pushl %%esi\n\tpushl %%edi\n\tpushl %%ebp\n\tint $" #vector     \
                 "\n\tpopl %%ebp\n\tpopl %%edi\n\tpopl %%esi"                     \
                 : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx) \
                 :                                                                \
                 : "memory", "cc")

// What DOS answered a call with: its error code when it reports one (carry
// set, the code in ax), else 0.
using DosError = uint16_t;
inline constexpr DosError kDosDone = 0;

inline DosError ErrorOf(bool carry, const Registers& r) {
    return carry ? r.ax : kDosDone;
}

// int 21h.
inline DosError Dos(Registers& r) {
    bool carry;
    ZEPHR_DOS_CALL(0x21);
    return ErrorOf(carry, r);
}

// int 21h with si and di set as well (a lock's length, say); saved as above.
inline DosError DosWithIndexes(Registers& r, uint16_t si, uint16_t di) {
    bool carry;
    asm volatile(
        "pushl %%esi\n\tpushl %%edi\n\tpushl %%ebp\n\tint $0x21"
        "\n\tpopl %%ebp\n\tpopl %%edi\n\tpopl %%esi"
        : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
        : "S"(si), "D"(di)
        : "memory", "cc");
    return ErrorOf(carry, r);
}

// int 10h, the video BIOS.
inline void Video(Registers& r) {
    bool carry;
    ZEPHR_DOS_CALL(0x10);
    (void)carry;
}

#undef ZEPHR_DOS_CALL

inline uint16_t Offset(const void* pointer) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "b"(offset));
    return value;
}

inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "b"(offset));
    return value;
}

inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)"
                 :
                 : "r"(segment), "b"(offset), "r"(value)
                 : "memory");
}

inline uint16_t CodeSegment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

}  // namespace zephr::platform::dos

// What the bench's DOS programs share: the file named on the command line,
// opened with int 21h, and a line of words and a number on standard output.
#pragma once

#include <stdint.h>

#include "core/short_text.h"
#include "platform/dos/machine.h"
#include "platform/files.h"

namespace zephr::bench::dos {

using platform::dos::PeekByte;

extern "C" uint16_t zephr_psp_segment;

// The command line's tail, PSP:81h up to its CR, without the blanks around it.
inline int CommandTail(uint8_t* into, int capacity) {
    int length = PeekByte(zephr_psp_segment, 0x80);
    int first = 0;
    while (first < length &&
           PeekByte(zephr_psp_segment, static_cast<uint16_t>(0x81 + first)) <= ' ')
        ++first;
    int count = 0;
    for (int i = first; i < length && count < capacity; ++i) {
        uint8_t byte = PeekByte(zephr_psp_segment, static_cast<uint16_t>(0x81 + i));
        if (byte == '\r') break;
        into[count++] = byte;
    }
    while (count > 0 && into[count - 1] <= ' ') --count;
    return count;
}

// Words, a blank and the number, then CR LF, in one write.
inline void PrintLine(const uint8_t* words, int length, uint32_t number) {
    ShortText line = ShortText::FromBytes(words, length < 140 ? length : 140);
    if (!line.Empty()) line.AppendByte(' ');
    line.Append(IntToText(static_cast<int32_t>(number))).Append("\r\n");
    int32_t put = 0;
    (void)platform::FileWrite(platform::StandardOutput(), line.Bytes(), line.Length(), &put);
}

inline void PrintText(const char* text) {
    int length = 0;
    while (text[length] != 0) ++length;
    PrintLine(reinterpret_cast<const uint8_t*>(text), length, 0);
}

// The file named on the command line, opened for reading (int 21h 3D00h):
// its handle, or 0 after a line on standard output saying why not.
inline uint16_t OpenNamedFile() {
    uint8_t name[128];
    int length = CommandTail(name, static_cast<int>(sizeof name) - 1);
    if (length == 0) {
        PrintText("usage: the file to read on the command line; no file");
        return 0;
    }
    name[length] = 0;
    platform::dos::Registers r;
    r.ax = 0x3D00;
    r.dx = platform::dos::Offset(name);
    platform::dos::DosError error = platform::dos::Dos(r);
    if (error != platform::dos::kDosDone) {
        PrintLine(name, length, error);
        return 0;
    }
    return r.ax;
}

// The int 21h 3Fh call of the loops below: 512 bytes of the file in bx
// into ds:dx. DOS keeps bx, dx, si, di and bp; some extensions clobber the
// upper halves of the 32-bit registers, so those are saved around it.
#define ZEPHR_BENCH_READ_PIECE                      \
    "movb $0x3f, %%ah\n\t"                          \
    "movw $512, %%cx\n\t"                           \
    "pushl %%esi\n\tpushl %%edi\n\tpushl %%ebp\n\t" \
    "int $0x21\n\t"                                 \
    "popl %%ebp\n\tpopl %%edi\n\tpopl %%esi\n\t"    \
    "jc 9f\n\t"

// Reads the file through in 512-byte pieces and does nothing else: the
// DOS error code, or 0 at the end of the file.
inline uint16_t ReadThrough(uint16_t handle, uint8_t* piece) {
    uint16_t status;
    asm volatile("1:\n\t" ZEPHR_BENCH_READ_PIECE
                 "testw %%ax, %%ax\n\t"
                 "jnz 1b\n"
                 "9:"
                 : "=a"(status)
                 : "b"(handle), "d"(platform::dos::Offset(piece))
                 : "cx", "cc", "memory");
    return status;
}

// The same, finding every CR in each piece with repne scasb: the DOS error
// code, or 0 at the end of the file, and the CRs counted into crs.
inline uint16_t CountCrsThrough(uint16_t handle, uint8_t* piece, uint32_t* crs) {
    uint16_t status;
    uint32_t found = 0;
    asm volatile("1:\n\t" ZEPHR_BENCH_READ_PIECE
                 "movw %%ax, %%cx\n\t"
                 "jcxz 9f\n\t"
                 "movw %%dx, %%di\n\t"
                 "movb $13, %%al\n"
                 "2:\n\t"
                 "repne scasb\n\t"
                 "jne 1b\n\t"
                 "incl %1\n\t"
                 "jcxz 1b\n\t"
                 "jmp 2b\n"
                 "9:"
                 : "=a"(status), "+S"(found)
                 : "b"(handle), "d"(platform::dos::Offset(piece))
                 : "cx", "di", "cc", "memory");
    *crs = found;
    return status;
}

#undef ZEPHR_BENCH_READ_PIECE

}  // namespace zephr::bench::dos

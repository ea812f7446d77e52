// TICKS.EXE, the DOS bench's clock: prints the words of its command line
// and the BIOS tick count (the dword at 0040:006Ch, 18.2 ticks a second,
// 0 again at midnight), so that the times are read inside DOS.
#include "bench/dos/reference.h"

namespace {

// Both words at once: the timer interrupt may not step the count between them.
uint32_t BiosTicks() {
    uint32_t ticks;
    asm volatile(
        "cli\n\t"
        "movw $0x40, %%ax\n\t"
        "movw %%ax, %%fs\n\t"
        "movl %%fs:0x6c, %0\n\t"
        "sti"
        : "=r"(ticks)
        :
        : "ax");
    return ticks;
}

}  // namespace

int main() {
    uint32_t ticks = BiosTicks();
    uint8_t words[120];
    int length = zephr::bench::dos::CommandTail(words, static_cast<int>(sizeof words));
    zephr::bench::dos::PrintLine(words, length, ticks);
    return 0;
}

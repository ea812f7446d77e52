// The process on DOS: Ctrl-Break and Ctrl-C are noted by the handlers of
// start.cpp, device errors fail through its critical-error handler, and the
// run ends with int 21h 4Ch. DOS restores the break and critical-error
// vectors of a program that ends; the BIOS break vector is put back here.
#include "platform/process.h"

#include "platform/common/process_end.h"
#include "platform/dos/machine.h"
#include "platform/limits.h"

extern "C" volatile uint8_t zephr_break_noted;
extern "C" uint16_t zephr_psp_segment;
extern "C" void zephr_break_handler();
extern "C" void zephr_critical_handler();

namespace zephr::platform {

namespace {

constexpr uint8_t kBiosBreak = 0x1B;
constexpr uint8_t kDosBreak = 0x23;
constexpr uint8_t kCriticalError = 0x24;
constexpr uint16_t kEnvironmentField = 0x2C;  // in the PSP: the segment of the environment

uint16_t gSavedBiosBreak[2];  // offset, segment
bool gBiosBreakTaken = false;

void SetVector(uint8_t vector, uint16_t segment, uint16_t offset) {
    // int 21h 25h takes the handler in ds:dx; ds is the program's own everywhere else.
    asm volatile("pushw %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "a"(static_cast<uint16_t>(0x2500 | vector)), "r"(segment), "d"(offset)
                 : "memory");
}

void SaveBiosBreak() {
    uint16_t offset, segment;
    // int 21h 35h returns the vector in es:bx; es must be the program's again afterwards.
    asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopw %%es"
                 : "=b"(offset), "=r"(segment)
                 : "a"(static_cast<uint16_t>(0x3500 | kBiosBreak)));
    gSavedBiosBreak[0] = offset;
    gSavedBiosBreak[1] = segment;
}

uint16_t HandlerOffset(void (*handler)()) {
    return dos::Offset(reinterpret_cast<const void*>(handler));
}

// The value of NAME=value in the environment block, copied into the data segment.
char gSetting[kTestSettingCapacity];

bool NameMatches(uint16_t segment, uint16_t at, const char* name) {
    for (; *name != '\0'; ++name, ++at)
        if (dos::PeekByte(segment, at) != static_cast<uint8_t>(*name)) return false;
    return dos::PeekByte(segment, at) == '=';
}

}  // namespace

void StartProcess() {
    uint16_t code = dos::CodeSegment();
    SaveBiosBreak();
    SetVector(kBiosBreak, code, HandlerOffset(zephr_break_handler));
    gBiosBreakTaken = true;
    SetVector(kDosBreak, code, HandlerOffset(zephr_break_handler));
    SetVector(kCriticalError, code, HandlerOffset(zephr_critical_handler));
}

bool TakeBreak() {
    bool noted = zephr_break_noted != 0;
    zephr_break_noted = 0;
    return noted;
}

bool BreakPending() {
    return zephr_break_noted != 0;
}

void ExitAfterTerminal(int status) {
    if (gBiosBreakTaken) SetVector(kBiosBreak, gSavedBiosBreak[1], gSavedBiosBreak[0]);
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | (status & 0xFF))));
    __builtin_unreachable();
}

// DOSBox has no pipes to hold a run with: its tests hold none.
void HoldForTest(TestHold) {}

// Found in the environment block: NAME=value entries ended by a byte 0, the
// block by an empty entry. The text stays valid until the next call.
bool CommandSwitchGiven(char letter) {
    constexpr uint16_t kTailLength = 0x80;  // in the PSP: the command line's length, then its bytes
    const uint8_t length = dos::PeekByte(zephr_psp_segment, kTailLength);
    const uint8_t upper = static_cast<uint8_t>(letter & ~0x20);
    bool wordStart = true;
    for (uint16_t at = 0; at + 1 < length; ++at) {
        const uint8_t c = dos::PeekByte(zephr_psp_segment, kTailLength + 1 + at);
        const uint8_t next = dos::PeekByte(zephr_psp_segment, kTailLength + 2 + at);
        const uint8_t after =
            at + 2 < length ? dos::PeekByte(zephr_psp_segment, kTailLength + 3 + at) : ' ';
        if (wordStart && c == '/' && (next & ~0x20) == upper && (after == ' ' || after == '\t'))
            return true;
        wordStart = c == ' ' || c == '\t';
    }
    return false;
}

const char* TestSetting(const char* name) {
    uint16_t segment = dos::PeekWord(zephr_psp_segment, kEnvironmentField);
    if (segment == 0) return nullptr;
    for (uint16_t at = 0; at < 0x8000 && dos::PeekByte(segment, at) != 0;) {
        uint16_t start = at;
        while (dos::PeekByte(segment, at) != 0) ++at;
        ++at;
        if (!NameMatches(segment, start, name)) continue;
        uint16_t from = static_cast<uint16_t>(start + __builtin_strlen(name) + 1);
        unsigned length = 0;
        while (length + 1 < sizeof gSetting && dos::PeekByte(segment, from + length) != 0) {
            gSetting[length] = static_cast<char>(dos::PeekByte(segment, from + length));
            ++length;
        }
        gSetting[length] = '\0';
        return gSetting;
    }
    return nullptr;
}

// Standard error is the screen the run draws on, which the console model
// owns: the sysop's line goes nowhere, and the directory it would name is
// not asked for.
void WriteStandardErrorLine(const uint8_t*, int32_t) {}

void KeepStandardErrorLine(const uint8_t*, int32_t) {}

// Asked for by nothing here (no command line, no check); there for the link.
bool WriteStandardOutputLine(const uint8_t*, int32_t) {
    return false;
}

bool StandardErrorIsTerminal() {
    return true;
}

int32_t CurrentDirectory(uint8_t*, int32_t) {
    return 0;
}

}  // namespace zephr::platform

// SNAP.EXE, a test tool for DOSBox: writes what the text screen really
// shows to its standard output, in the layout of the console model's dump
// (console/console.cpp): "cursor C R", 25 lines of glyph bytes, 25 lines of
// attribute bytes in hex. The runner starts it right after the program.
#include <stdint.h>

#include "platform/dos/machine.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

using zephr::platform::dos::PeekByte;
using zephr::platform::dos::PeekWord;

constexpr uint16_t kBiosData = 0x40;

void Write(const uint8_t* bytes, int count) {
    int32_t put = 0;
    (void)zephr::platform::FileWrite(zephr::platform::StandardOutput(), bytes, count, &put);
}

int Number(uint8_t* at, int value) {
    uint8_t digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<uint8_t>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < count; ++i) at[i] = digits[count - 1 - i];
    return count;
}

}  // namespace

int main() {
    uint8_t page = PeekByte(kBiosData, 0x62);
    uint16_t cursor = PeekWord(kBiosData, static_cast<uint16_t>(0x50 + 2 * page));
    uint16_t start = PeekWord(kBiosData, 0x4E);
    uint16_t segment = PeekByte(kBiosData, 0x49) == 7 ? 0xB000 : 0xB800;

    uint8_t head[32] = {'c', 'u', 'r', 's', 'o', 'r', ' '};
    int length = 7;
    length += Number(head + length, (cursor & 0xFF) + 1);
    head[length++] = ' ';
    length += Number(head + length, (cursor >> 8) + 1);
    head[length++] = '\n';
    Write(head, length);

    const char* hex = "0123456789abcdef";
    uint8_t line[161];
    for (int part = 0; part < 2; ++part)
        for (int row = 0; row < 25; ++row) {
            int count = 0;
            for (int column = 0; column < 80; ++column) {
                uint16_t cell =
                    PeekWord(segment, static_cast<uint16_t>(start + (row * 80 + column) * 2));
                if (part == 0) {
                    line[count++] = static_cast<uint8_t>(cell);
                } else {
                    line[count++] = static_cast<uint8_t>(hex[cell >> 12]);
                    line[count++] = static_cast<uint8_t>(hex[(cell >> 8) & 15]);
                }
            }
            line[count++] = '\n';
            Write(line, count);
        }
    return 0;
}

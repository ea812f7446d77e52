/*
 * Saves the console model, not the terminal itself, in one pass: a header line, then all glyphs,
 * then all attributes, both in row order. Errors are swallowed, so a dump that fails neither
 * reports itself nor changes how the process ends.
 */
#include "console/screen_dump.h"

#include "console/console.h"
#include "core/bytes.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zephr {

namespace {

void WriteAll(platform::FileId file, const uint8_t* bytes, int32_t count) {
    int32_t put = 0;
    (void)platform::FileWrite(file, bytes, count, &put);
}

}  // namespace

void DumpScreenForTests() {
    const char* name = platform::TestSetting("ZEPHR_SCREEN_DUMP");
    if (name == nullptr) return;
    platform::FileId file = -1;
    if (platform::FileCreate(reinterpret_cast<const uint8_t*>(name), TextLength(name), &file)
            .Failed())
        return;
    const Screen& screen = ConsoleScreen();
    ShortText head = ShortText("cursor ") + IntToText(screen.column) + " " + IntToText(screen.row) +
                     " colours " + IntToText(screen.foreground) + " " +
                     IntToText(screen.background) + (screen.blink ? " blink\n" : "\n");
    WriteAll(file, head.Bytes(), head.Length());
    for (const auto& row : screen.cells) {
        uint8_t line[kScreenColumns + 1];
        for (int c = 0; c < kScreenColumns; ++c) line[c] = row[c].glyph;
        // Glyph bytes go out raw, so each row takes exactly 81 bytes; a glyph may itself equal the
        // newline, so a reader must count bytes.
        line[kScreenColumns] = '\n';
        WriteAll(file, line, kScreenColumns + 1);
    }
    const char* hex = "0123456789abcdef";
    for (const auto& row : screen.cells) {
        uint8_t line[2 * kScreenColumns + 1];
        for (int c = 0; c < kScreenColumns; ++c) {
            // Blinking yellow (14) on blue (1) gives 0x80 | 0x10 | 0x0E = 0x9E, written as 9e.
            int attribute = (row[c].blink ? 0x80 : 0) | row[c].background << 4 | row[c].foreground;
            line[2 * c] = static_cast<uint8_t>(hex[attribute >> 4]);
            line[2 * c + 1] = static_cast<uint8_t>(hex[attribute & 15]);
        }
        line[2 * kScreenColumns] = '\n';
        WriteAll(file, line, 2 * kScreenColumns + 1);
    }
    (void)platform::FileClose(file);
}

}  // namespace zephr

// The rules of the callers log, to read first: what one line says
// (ScanLine), how the lines pair into calls (the pairing below), and the
// suffix of events a logged-off line gets in the session file. Every test is
// case-sensitive and looks anywhere in the line's first 255 bytes, but for
// the separator, which is the whole line. The texts stand in one table,
// calllog/searched_texts.h; the block scan in calllog/scan/ reaches the same
// result faster.
#pragma once

#include <stdint.h>

#include "calllog/searched_texts.h"
#include "core/short_text.h"
#include "core/text_handle.h"

namespace zephr {

// ---- One line ------------------------------------------------------------------

// The bytes of a line the rules see, and the session file keeps: the first 255.
inline constexpr int32_t kLineLimit = ShortText::kCapacity;

struct LineFacts {
    EventFlags events;
    bool loggedOn;
    bool loggedOff;
    bool separator;
};

LineFacts ScanLine(const ShortText& line);

// The suffix of a logged-off line as kEventSuffixLength bytes.
const uint8_t* EventSuffixBytes(EventFlags flags);

// ---- The pairing ---------------------------------------------------------------

// What the extraction knows between two lines. The events of a line count
// as they are found; what else a line decides takes effect at its end.
struct Extraction {
    EventFlags flags = 0;
    bool pairClosed = true;  // the next logged-on line starts a new pair
    bool searching = false;  // after a separator, until a logged-on line
    int32_t calls = 0;       // logged-on lines that opened a pair
    // Where the session file holds the logged-on line of the last pair
    // opened: while that pair waits for its logged-off line, its start.
    int64_t openPairAt = 0;
};

// What a line does when it ends: within a search only a logged-on line
// counts; outside, a logged-off line or a separator.
enum class LineEffect : uint8_t { None, LoggedOn, LoggedOff, Separator };

// The session file's two lines of a call: the logged-on line as it is, the
// logged-off line with its suffix; each cut at 255 characters, ended by CR LF.
void WriteLoggedOnLine(TextHandle& sessionFile, const uint8_t* bytes, int32_t length);
void WriteLoggedOffLine(TextHandle& sessionFile, const uint8_t* bytes, int32_t length,
                        EventFlags flags);

// The line (its first 255 bytes) has ended with this effect.
inline void EndLine(Extraction& x, TextHandle& sessionFile, LineEffect effect, const uint8_t* bytes,
                    int32_t length) {
    switch (effect) {
        case LineEffect::None:
            break;
        case LineEffect::LoggedOn:
            if (x.pairClosed) {
                x.openPairAt = TextWritten(sessionFile);
                WriteLoggedOnLine(sessionFile, bytes, length);
                ++x.calls;
            }
            x.pairClosed = false;
            x.searching = false;
            break;
        case LineEffect::LoggedOff:
            // A logged-off line with no logged-on line before it would put
            // every later pair out of step; it is passed over.
            if (!x.pairClosed) WriteLoggedOffLine(sessionFile, bytes, length, x.flags);
            x.pairClosed = true;
            x.flags = 0;
            break;
        case LineEffect::Separator:
            x.searching = true;
            break;
    }
}

// ---- The line path: the rules one ReadTextLine at a time -----------------------

// One line: ReadTextLine keeps its first 255 bytes and passes over the rest.
void TakeOneLine(Extraction& x, TextHandle& log, TextHandle& sessionFile);
// Every line from where the log stands to its end.
void TakeLinesToTheEnd(Extraction& x, TextHandle& log, TextHandle& sessionFile);

}  // namespace zephr

// What one line of the callers log says: the events it reports and whether
// it is a logged-on or logged-off line. Every test is case-sensitive and
// looks anywhere in the line.
//
// Two ways to the same answers: ScanLine and its companions test one text
// at a time, as the rules read; BlockLines walks a whole block of the log at
// once and finds every text in one pass. The tests hold them equal.
#pragma once

#include <stdint.h>

#include "core/short_text.h"

namespace zephr {

// The seven event flags, in the order of the suffix.
enum EventFlag : uint8_t {
    kNewUser = 1 << 0,         // "NEW US"
    kDownload = 1 << 1,        // "Download"
    kUpload = 1 << 2,          // "Upload"
    kCarrierLost = 1 << 3,     // "Loss of carrier"
    kMessageEntered = 1 << 4,  // "Entered message"
    kChat = 1 << 5,            // "Chat started"
    kBadPassword = 1 << 6,     // "Incorrect password"
};
using EventFlags = uint8_t;

struct LineFacts {
    EventFlags events;
    bool loggedOff;  // contains "logged off"
};

LineFacts ScanLine(const ShortText& line);
bool IsLoggedOnLine(const ShortText& line);  // contains "logged on"
bool IsSeparator(const ShortText& line);     // exactly 40 asterisks

// " NU1DL0UL0DR0ME0CH0PA0": a blank, then each code with its digit.
ShortText EventSuffix(EventFlags flags);
inline constexpr int kEventSuffixLength = 22;
void EventSuffixBytes(EventFlags flags, uint8_t (&suffix)[kEventSuffixLength]);

// Marks of a stretch of 64 bytes: bit i stands for byte i.
struct StretchMarks {
    uint64_t lineEnds;    // CR or byte 26
    uint64_t textStarts;  // the telltale pair of a looked-for text begins here
};

// Reads at[0] to at[64]: a pair may begin at the last byte of the stretch.
StretchMarks MarkStretch(const uint8_t* at);
// The byte-by-byte twin of MarkStretch's processor-specific form.
StretchMarks MarkStretchPortable(const uint8_t* at);

// A line of the log as ReadTextLine gives it: its first 255 bytes at most.
struct ScannedLine {
    const uint8_t* bytes;
    int32_t length;
    LineFacts facts;
    bool loggedOn;   // contains "logged on"
    bool separator;  // exactly 40 asterisks
    bool continues;  // the line goes on past the block; the reader passes over the rest
};

// Room a block needs for one whole line: 255 bytes, the CR and the byte
// after it (to see whether an LF belongs to the line end).
inline constexpr int32_t kWholeLineWindow = 257;

// The whole lines of one block of a log: bytes as PeekTextBytes gives them,
// last when the file ends after them. A line, its CR and one LF right after
// the CR make one step; a byte 26 ends the log.
class BlockLines {
  public:
    BlockLines(const uint8_t* bytes, int32_t count, bool last, bool portable = false);

    // The next line; false when the block holds no further whole line. A
    // line that continues is the last one handed out.
    bool Next(ScannedLine& line);
    // Bytes taken by the lines handed out, their line ends included (the
    // passed-over rest of a continuing line excluded).
    int32_t Used() const { return used_; }
    // The log ended in this block: at a byte 26 or at the end of the file.
    bool LogEnded() const { return logEnded_; }

  private:
    bool LoadStretch();
    void NoteText(int32_t at);
    void Emit(ScannedLine& line, int32_t end, bool continues);

    const uint8_t* bytes_;
    int32_t count_;
    bool last_;
    bool portable_;
    int32_t stretch_ = -64;  // start of the stretch whose marks are loaded
    uint64_t ends_ = 0, starts_ = 0;
    int32_t lineStart_ = 0;
    int32_t used_ = 0;
    bool stopped_ = false;
    bool logEnded_ = false;
    LineFacts facts_{0, false};
    bool loggedOn_ = false;
};

}  // namespace zephr

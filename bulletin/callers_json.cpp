/*
 * Writes the last pairs of the selection as one JSON object, straight to the handle as each part
 * is made. One forward pass notes where the pairs begin; the rows are then read back by seeking,
 * last pair first, cut by CutCallerRow and written unless there is nothing to show. Fixed parts
 * and keys go out through Put as they are, while the board name and the callers' fields pass
 * through WriteJsonString for escaping and UTF-8. The handle must take the parts in order, as
 * nothing is gone back to.
 */
#include "bulletin/callers_json.h"

#include "bulletin/caller_row.h"
#include "bulletin/last_pairs.h"
#include "core/cp437.h"
#include "core/stop.h"
#include "platform/clock.h"

namespace zephr {

namespace {

// A control above the blank, so the test for bytes below ' ' misses it and it is compared by
// itself.
constexpr uint8_t kDelete = 127;

void Write(TextHandle& json, const ShortText& text) {
    StopOnIoError(WriteText(json, text));
}

// The fixed parts go out as they stand, without a text made of each.
void Put(TextHandle& json, const char* literal) {
    // Nothing is escaped here: only text known to hold no quote, backslash or control byte within
    // a JSON string may come this way.
    StopOnIoError(WriteTextBytes(json, reinterpret_cast<const uint8_t*>(literal),
                                 static_cast<int32_t>(__builtin_strlen(literal))));
}

// Room for the longest form of one byte, \u00XX.
constexpr int kLongestForm = 6;

// Takes 0 to 15; 11 gives 'a' + 1, so 'b'.
void AppendHexDigit(ShortText& out, int value) {
    out.AppendByte(static_cast<uint8_t>(value < 10 ? '0' + value : 'a' + value - 10));
}

// The short escapes JSON has for a few controls; 0 for the others.
uint8_t ShortEscape(uint8_t byte) {
    switch (byte) {
        case '\b':
            return 'b';
        case '\f':
            return 'f';
        case '\n':
            return 'n';
        case '\r':
            return 'r';
        case '\t':
            return 't';
        default:
            return 0;
    }
}

void AppendJsonByte(ShortText& out, uint8_t byte) {
    if (byte == '"' || byte == '\\') {
        out.AppendByte('\\').AppendByte(byte);
    } else if (byte < ' ' || byte == kDelete) {
        if (uint8_t letter = ShortEscape(byte); letter != 0) {
            out.AppendByte('\\').AppendByte(letter);
            return;
        }
        out.Append("\\u00");
        AppendHexDigit(out, byte >> 4);
        AppendHexDigit(out, byte & 0xF);
    } else if (byte < 0x80) {
        out.AppendByte(byte);
    } else {
        // The upper half of the code page becomes two or three bytes of UTF-8: 0x82 is U+00E9 and
        // gives C3 A9, 0xC9 is U+2554 and gives E2 95 94.
        const uint16_t point = Cp437CodePoint(byte);
        if (point < 0x800) {
            out.AppendByte(static_cast<uint8_t>(0xC0 | (point >> 6)));
        } else {
            out.AppendByte(static_cast<uint8_t>(0xE0 | (point >> 12)));
            out.AppendByte(static_cast<uint8_t>(0x80 | ((point >> 6) & 0x3F)));
        }
        out.AppendByte(static_cast<uint8_t>(0x80 | (point & 0x3F)));
    }
}

// The blanks the log puts around a field, which the bulletin fills anyway.
ShortText Trimmed(const ShortText& text) {
    // Positions count from 1. In a text of three blanks first ends at 4 and last stays 3, so the
    // count below is 0.
    int first = 1, last = text.Length();
    while (first <= last && text.At(first) == ' ') ++first;
    while (last >= first && text.At(last) == ' ') --last;
    return TextCopy(text, first, last - first + 1);
}

// Only the last two digits are kept, with a leading zero: 7 gives "07".
void AppendTwoDigits(ShortText& out, int value) {
    out.AppendByte(static_cast<uint8_t>('0' + value / 10 % 10));
    out.AppendByte(static_cast<uint8_t>('0' + value % 10));
}

// The run's clock as "YYYY-MM-DDTHH:MM", quotes included.
ShortText WrittenAt() {
    platform::LocalTime now = platform::ReadLocalTime();
    ShortText at("\"");
    at.Append(IntToText(now.year)).AppendByte('-');
    AppendTwoDigits(at, now.month);
    at.AppendByte('-');
    AppendTwoDigits(at, now.day);
    at.AppendByte('T');
    AppendTwoDigits(at, now.hour);
    at.AppendByte(':');
    AppendTwoDigits(at, now.minute);
    return at.AppendByte('"');
}

// Begins with a comma, so another member must already stand in the object; in a row that is its
// number.
void WriteField(TextHandle& json, const char* name, const ShortText& text) {
    Put(json, ", \"");
    Put(json, name);
    Put(json, "\": ");
    WriteJsonString(json, Trimmed(text));
}

// Empty when the bulletin shows nothing in the row but its number.
bool WriteRow(TextHandle& json, int number, const CallerRow& row, bool first) {
    bool marked = false;
    ForEachColumn([&]<int, int Column>() { marked = marked || row.*kColumnMarks[Column]; });
    // The fields are tested before they are trimmed: one holding only blanks keeps the row and is
    // written as "".
    if (!marked && row.CallerName.Empty() && row.OnTime.Empty() && row.OffTime.Empty() &&
        row.Speed.Empty())
        return false;
    // The comma goes before a row, since whether another will follow is not yet known.
    Put(json, first ? "\n{\"row\": " : ",\n{\"row\": ");
    Write(json, IntToText(number));
    WriteField(json, "name", row.CallerName);
    WriteField(json, "on", row.OnTime);
    WriteField(json, "off", row.OffTime);
    WriteField(json, "speed", row.Speed);
    ForEachColumn([&]<int Row, int Column>() {
        Put(json, ", \"");
        Put(json, kEvents[Row].jsonKey);
        Put(json, row.*kColumnMarks[Column] ? "\": true" : "\": false");
    });
    Put(json, "}");
    return true;
}

// Seeks first, so the rows can be read in any order.
CallerRow ReadRowAt(TextHandle& selection, int64_t place) {
    StopOnIoError(SeekText(selection, place));
    ShortText first, second;
    StopOnIoError(ReadTextLine(selection, first));
    StopOnIoError(ReadTextLine(selection, second));
    return CutCallerRow(first, second);
}

}  // namespace

void WriteJsonString(TextHandle& json, const ShortText& text) {
    ShortText out("\"");
    for (int i = 1; i <= text.Length(); ++i) {
        // Tested before each byte is added, so that no escape or UTF-8 sequence is cut short at
        // the end of a piece.
        if (out.Length() > ShortText::kCapacity - kLongestForm) {
            Write(json, out);
            out = ShortText();
        }
        AppendJsonByte(out, text.At(i));
    }
    Write(json, out.AppendByte('"'));
}

void WriteCallersJson(const ShortText& boardName, int32_t selectedCount, TextHandle& selection,
                      TextHandle& json, const LastPairStarts* places) {
    Put(json, "{\"version\": ");
    Write(json, IntToText(kCallersJsonVersion));
    Put(json, ", \"board\": ");
    WriteJsonString(json, boardName);
    Put(json, ", \"written\": ");
    Write(json, WrittenAt());
    Put(json, ", \"callers\": [");

    // The pairs are read in the order of the file, the oldest row first;
    // the rows go out the other way round, from where each pair begins.
    SkipToLastPairs(selection, selectedCount, places);
    int64_t pairStart[kBulletinRows];
    for (int64_t& start : pairStart) {
        // Taken before the pair's two lines are skipped, so it is the start of the first.
        start = PeekedPlace(selection);
        StopOnIoError(SkipTextLines(selection, 2));
    }
    // Stays true until a row is really written; empty rows before it leave no stray comma.
    bool first = true;
    for (int number = 1; number <= kBulletinRows; ++number)
        if (WriteRow(json, number, ReadRowAt(selection, pairStart[kBulletinRows - number]), first))
            first = false;
    Put(json, "\n]}\n");
}

}  // namespace zephr

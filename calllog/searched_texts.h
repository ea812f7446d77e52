// The texts the callers log is searched for, each once: the rules, the
// markers, the probes and the suffix are made from this table when the
// program is compiled. An event's text is its row of core/events.h; any
// other text is one more row of kLineTexts.
#pragma once

#include <stdint.h>

#include "core/bytes.h"
#include "core/events.h"
#include "core/names.h"

namespace zephr {

enum class TextKind : uint8_t {
    Event,      // anywhere in a line: a flag of the suffix
    LoggedOn,   // anywhere in a line: the line that ends a search
    LoggedOff,  // anywhere in a line: the line that closes a pair
    Separator,  // the whole line: it begins a search
};

struct SearchedText {
    const char* text;
    // Where the telltale pair of bytes stands in the text: a pair that is
    // rare in a log, so that the block scan checks the whole text only where
    // one stands. For a whole-line text the pair is its last byte and the CR
    // after it.
    int8_t pairAt;
    TextKind kind;
    const char* code;  // an event's two letters in the suffix
};

// The texts that are not events, after the events' rows.
inline constexpr SearchedText kLineTexts[] = {
    {"logged on", 2, TextKind::LoggedOn, ""},
    {"logged off", 2, TextKind::LoggedOff, ""},
    {"****************************************", 39, TextKind::Separator, ""},
};

inline constexpr int kSearchedTextCount = kEventCount + sizeof kLineTexts / sizeof kLineTexts[0];

namespace searched_texts_detail {

struct Table {
    SearchedText rows[kSearchedTextCount];
};

// The events in the order of the suffix, then the line texts.
constexpr Table MakeTable() {
    Table table{};
    int at = 0;
    for (const Event& event : kEvents)
        table.rows[at++] = SearchedText{event.text, event.pairAt, TextKind::Event, event.code};
    for (const SearchedText& row : kLineTexts) table.rows[at++] = row;
    return table;
}

inline constexpr Table kTable = MakeTable();

}  // namespace searched_texts_detail

inline constexpr const SearchedText (&kSearchedTexts)[kSearchedTextCount] =
    searched_texts_detail::kTable.rows;

// The two bytes of a row's telltale pair.
constexpr uint8_t PairFirst(const SearchedText& row) {
    return static_cast<uint8_t>(row.text[row.pairAt]);
}
constexpr uint8_t PairSecond(const SearchedText& row) {
    return row.pairAt + 1 < TextLength(row.text) ? static_cast<uint8_t>(row.text[row.pairAt + 1])
                                                 : kCr;
}

// Within a search (after a separator, until a logged-on line) only a
// logged-on line counts; outside, every other text.
constexpr bool WithinSearch(TextKind kind) {
    return kind == TextKind::LoggedOn;
}

// The separator line: the one whole-line text.
constexpr int SeparatorRow() {
    int found = -1;
    for (int row = 0; row < kSearchedTextCount; ++row)
        if (kSearchedTexts[row].kind == TextKind::Separator) found = found < 0 ? row : -2;
    return found;
}
static_assert(SeparatorRow() >= 0, "one separator row");
inline constexpr const char* kSeparatorText = kSearchedTexts[SeparatorRow()].text;
inline constexpr int32_t kSeparatorLength = TextLength(kSeparatorText);

// The event flags: bit i for the i-th event row, in the order of the suffix.
using EventFlags = uint8_t;

constexpr EventFlags EventFlagOf(int row) {
    int bit = 0;
    for (int i = 0; i < row; ++i) bit += kSearchedTexts[i].kind == TextKind::Event ? 1 : 0;
    return kSearchedTexts[row].kind == TextKind::Event ? static_cast<EventFlags>(1u << bit) : 0;
}

// " NU1DL0UL0DR0ME0CH0PA0": a blank, then each event's code with its digit.
inline constexpr int kEventSuffixLength = 1 + 3 * kEventCount;

namespace searched_texts_checks {

constexpr bool IsLineByte(char c) {
    return c == static_cast<char>(kCr) || c == static_cast<char>(kLf) ||
           c == static_cast<char>(kEndMark);
}

// A found text lies inside one line, and the scans find where a line
// begins by the bytes before it: no text may hold a line end.
constexpr bool TextsHoldNoLineEnd() {
    for (const SearchedText& row : kSearchedTexts)
        for (const char* c = row.text; *c != '\0'; ++c)
            if (IsLineByte(*c)) return false;
    return true;
}

constexpr bool PairsStandInTheirTexts() {
    for (const SearchedText& row : kSearchedTexts) {
        int32_t length = TextLength(row.text);
        bool wholeLine = row.kind == TextKind::Separator;
        if (row.pairAt < 0 || row.pairAt + (wholeLine ? 1 : 2) > length) return false;
        if (wholeLine && row.pairAt != length - 1) return false;
    }
    return true;
}

constexpr bool EventsHaveCodes() {
    for (const SearchedText& row : kSearchedTexts)
        if ((row.kind == TextKind::Event) != (TextLength(row.code) == 2)) return false;
    return true;
}

}  // namespace searched_texts_checks

static_assert(searched_texts_checks::TextsHoldNoLineEnd());
static_assert(searched_texts_checks::PairsStandInTheirTexts());
static_assert(searched_texts_checks::EventsHaveCodes());

}  // namespace zephr

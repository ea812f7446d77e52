// The events a callers log tells of, each once: the text the scan looks
// for, its code in the suffix of a call, its column in the bulletins and its
// notice. The scan, the bulletins, the JSON file, the notices and the
// configuration's switches are all made from this table when the program is
// compiled. A new event is one more row with its texts.
//
// Read it at compile time only (in constant expressions, or through the
// loops of ForEachColumn and ForEachNotice): the DOS data segment has no
// room for the table itself, only for the texts the code hands on.
#pragma once

#include <stdint.h>

#include "core/names.h"

namespace zephr {

struct Event {
    // The scan: the text anywhere in a line of the log, and its two letters
    // in the suffix of the call.
    const char* text;
    // Where the telltale pair of bytes stands in the text: a pair that is
    // rare in a log, so that the block scan checks the whole text only where
    // one stands.
    int8_t pairAt;
    const char* code;

    // The bulletins: the event's column, counted from 0, or -1 for none.
    int8_t column = -1;
    const char* mark = nullptr;        // what the column looks for in the second line of a pair
    const char* title = nullptr;       // its two letters, one above the other
    const char* markColour = nullptr;  // the ANSI mark's colours, nullptr for the plain blue cell
    const char* jsonKey = nullptr;     // its key in the JSON file

    // The notices: the event's place in the order of the blocks and of the
    // switch lines of ZEPHR.CFG, counted from 0, or -1 for none.
    int8_t notice = -1;
    const char* noticeMark = nullptr;  // what the notice looks for in the last caller's second line
    const char* words = nullptr;       // the event in words, as the check names it
    const char* status = nullptr;
    const char* asciiWords = nullptr;
    const char* ansiWords = nullptr;
    const char* templateBase = nullptr;  // the template's name without its extension
};

// The order of the rows is the order of the codes in the suffix.
inline constexpr Event kEvents[] = {
    {.text = "NEW US",
     .pairAt = 2,
     .code = "NU",
     .column = 0,
     .mark = " NU1",
     .title = "NU",
     .jsonKey = "new_user",
     .notice = 1,
     .noticeMark = "NU1",
     .words = "new user",
     .status = "Last caller was a new user",
     .asciiWords = " first called @BOARDNAME@ on ",
     .ansiWords = ZEPHR_ESC "[33m first called @BOARDNAME@ on ",
     .templateBase = "ZEPHRNEW"},
    {.text = "Download",
     .pairAt = 0,
     .code = "DL",
     .column = 1,
     .mark = "DL1",
     .title = "DL",
     .jsonKey = "download"},
    {.text = "Upload",
     .pairAt = 0,
     .code = "UL",
     .column = 2,
     .mark = "UL1",
     .title = "UL",
     .jsonKey = "upload",
     .notice = 2,
     .noticeMark = "UL1",
     .words = "upload",
     .status = "Last caller uploaded file(s)",
     .asciiWords = " uploaded file(s) on ",
     .ansiWords = ZEPHR_ESC "[33m uploaded file(s) on ",
     .templateBase = "ZEPHRUPL"},
    {.text = "Loss of carrier",
     .pairAt = 0,
     .code = "DR",
     .column = 4,
     .mark = "DR1",
     .title = "DC",
     .markColour = ZEPHR_ESC "[44;31m",
     .jsonKey = "dropped_carrier",
     .notice = 0,
     .noticeMark = "DR1",
     .words = "dropped carrier",
     .status = "Loss of carrier detected for last user",
     .asciiWords = " dropped carrier on ",
     .ansiWords = ZEPHR_ESC "[33m dropped carrier on ",
     .templateBase = "ZEPHRDRP"},
    {.text = "Entered message",
     .pairAt = 0,
     .code = "ME",
     .column = 3,
     .mark = "ME1",
     .title = "MS",
     .jsonKey = "message"},
    {.text = "Chat started",
     .pairAt = 0,
     .code = "CH",
     .column = 5,
     .mark = "CH1",
     .title = "CH",
     .markColour = ZEPHR_ESC "[44;32m",
     .jsonKey = "chat"},
    {.text = "Incorrect password",
     .pairAt = 0,
     .code = "PA",
     .notice = 3,
     .noticeMark = "PA1",
     .words = "bad password",
     .status = "Incorrect password attemp",
     .asciiWords = " entered bad password on ",
     .ansiWords = ZEPHR_ESC "[33m entered bad password on ",
     .templateBase = "ZEPHRPWD"},
};

inline constexpr int kEventCount = sizeof kEvents / sizeof kEvents[0];

namespace events_detail {

constexpr int CountPlaced(int8_t Event::*place) {
    int n = 0;
    for (const Event& event : kEvents) n += event.*place >= 0 ? 1 : 0;
    return n;
}

// The row whose place is `at`; -1 when none is.
constexpr int RowPlacedAt(int8_t Event::*place, int at) {
    for (int row = 0; row < kEventCount; ++row)
        if (kEvents[row].*place == at) return row;
    return -1;
}

// The places run from 0 without a gap or a twin.
constexpr bool PlacesAreWhole(int8_t Event::*place) {
    const int count = CountPlaced(place);
    for (int at = 0; at < count; ++at) {
        int holders = 0;
        for (const Event& event : kEvents) holders += event.*place == at ? 1 : 0;
        if (holders != 1) return false;
    }
    return true;
}

constexpr int Length(const char* text) {
    int n = 0;
    while (text != nullptr && text[n] != '\0') ++n;
    return n;
}

constexpr bool RowsAreWhole() {
    for (const Event& event : kEvents) {
        if (Length(event.code) != 2 || Length(event.text) < 2) return false;
        if (event.column >= 0 &&
            (Length(event.mark) == 0 || Length(event.title) != 2 || Length(event.jsonKey) == 0))
            return false;
        if (event.notice >= 0 && (Length(event.noticeMark) == 0 || Length(event.words) == 0 ||
                                  Length(event.status) == 0 || Length(event.asciiWords) == 0 ||
                                  Length(event.ansiWords) == 0 || Length(event.templateBase) == 0))
            return false;
    }
    return true;
}

template <int8_t Event::*Place, int At, int Count, typename Visit>
constexpr void VisitFrom(Visit& visit) {
    if constexpr (At < Count) {
        visit.template operator()<RowPlacedAt(Place, At), At>();
        VisitFrom<Place, At + 1, Count>(visit);
    }
}

}  // namespace events_detail

// The bulletins' mark columns, and the events of the notices.
inline constexpr int kBulletinColumns = events_detail::CountPlaced(&Event::column);
inline constexpr int kNoticeEvents = events_detail::CountPlaced(&Event::notice);

// Calls visit.template operator()<row, place>() for each column, or each
// notice event, in its order: both are constants, so the code reads the
// row's fields as constants and the table stays out of the program.
template <typename Visit>
constexpr void ForEachColumn(Visit&& visit) {
    events_detail::VisitFrom<&Event::column, 0, kBulletinColumns>(visit);
}
template <typename Visit>
constexpr void ForEachNotice(Visit&& visit) {
    events_detail::VisitFrom<&Event::notice, 0, kNoticeEvents>(visit);
}

static_assert(events_detail::PlacesAreWhole(&Event::column));
static_assert(events_detail::PlacesAreWhole(&Event::notice));
static_assert(events_detail::RowsAreWhole());
static_assert(kEventCount <= 8, "the event flags are one byte");

}  // namespace zephr

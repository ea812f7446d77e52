// The fields of one bulletin row, cut out of a session pair by fixed texts
// and fixed counts. Any two lines, empty ones included, give a row.
#pragma once

#include "core/events.h"
#include "core/short_text.h"

namespace zephr {

struct CallerRow {
    ShortText CallerName;  // the second line before "logged off", not filled
    ShortText OnTime;
    ShortText OffTime;
    ShortText Speed;  // not aligned, normally with a leading blank
    // Each mark is named for its event's code; the bulletin's column of
    // MarkME is titled MS, that of MarkDR DC (core/events.h).
    bool MarkNU = false;
    bool MarkDL = false;
    bool MarkUL = false;
    bool MarkME = false;
    bool MarkDR = false;
    bool MarkCH = false;
};

// The marks in the order of the bulletin's columns.
inline constexpr bool CallerRow::*kColumnMarks[] = {
    &CallerRow::MarkNU, &CallerRow::MarkDL, &CallerRow::MarkUL,
    &CallerRow::MarkME, &CallerRow::MarkDR, &CallerRow::MarkCH,
};
static_assert(sizeof kColumnMarks / sizeof kColumnMarks[0] == kBulletinColumns,
              "a mark for each column of core/events.h");

CallerRow CutCallerRow(const ShortText& firstLine, const ShortText& secondLine);

}  // namespace zephr

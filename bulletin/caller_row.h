// The fields of one bulletin row, cut out of a session pair by fixed texts
// and fixed counts. Any two lines, empty ones included, give a row.
#pragma once

#include "core/short_text.h"

namespace zephr {

struct CallerRow {
    ShortText CallerName;  // the second line before "logged off", not filled
    ShortText OnTime;
    ShortText OffTime;
    ShortText Speed;  // not aligned, normally with a leading blank
    bool MarkNU = false;
    bool MarkDL = false;
    bool MarkUL = false;
    bool MarkME = false;
    bool MarkDR = false;
    bool MarkCH = false;
};

CallerRow CutCallerRow(const ShortText& firstLine, const ShortText& secondLine);

}  // namespace zephr

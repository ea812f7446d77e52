#include "bulletin/caller_row.h"

namespace zephr {

namespace {

// Drops everything up to and including the first `mark`; when it is absent
// the index is 0 and the count 5, so the first five characters go.
void DropThrough(ShortText& s, const char* mark) {
    ShortText text(mark);
    TextDelete(s, 1, TextPos(text, s) + text.Length() - 1);
}

// Keeps the text before the first `mark`; when it is absent the delete
// from index 0 keeps only the last character.
void KeepBefore(ShortText& s, const char* mark) {
    TextDelete(s, TextPos(ShortText(mark), s), s.Length());
}

bool Contains(const ShortText& s, const char* text) {
    return TextPos(ShortText(text), s) > 0;
}

ShortText CutOnTime(ShortText s) {
    DropThrough(s, "on at ");
    KeepBefore(s, " at");
    TextDelete(s, 1, 9);
    return s;
}

ShortText CutOffTime(const ShortText& first, const ShortText& second) {
    ShortText s = Contains(first, "ff at") ? first : second;
    DropThrough(s, "ff at ");
    TextDelete(s, 1, 9);
    return TextCopy(s, 1, 5);
}

ShortText CutSpeed(ShortText s) {
    DropThrough(s, "on at ");
    TextDelete(s, 1, 17);
    KeepBefore(s, " baud");
    int e = TextPos(ShortText("E"), s);
    if (e > 0) TextDelete(s, e, 1);
    return s;
}

}  // namespace

CallerRow CutCallerRow(const ShortText& firstLine, const ShortText& secondLine) {
    CallerRow row;
    row.CallerName = secondLine;
    KeepBefore(row.CallerName, "logged off");
    row.OnTime = CutOnTime(firstLine);
    row.OffTime = CutOffTime(firstLine, secondLine);
    row.Speed = CutSpeed(firstLine);
    ForEachColumn([&]<int Row, int Column>() {
        row.*kColumnMarks[Column] = Contains(secondLine, kEvents[Row].mark);
    });
    return row;
}

}  // namespace zephr

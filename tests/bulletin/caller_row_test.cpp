#include "bulletin/caller_row.h"

#include <gtest/gtest.h>

#include <string>

namespace zephr {
namespace {

std::string Str(const ShortText& t) {
    return std::string(reinterpret_cast<const char*>(t.Bytes()), t.Length());
}

ShortText Text(const std::string& s) {
    return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(s.data()),
                                static_cast<int>(s.size()));
}

// The set marks in bulletin column order, e.g. "DL ME".
std::string Marks(const CallerRow& row) {
    std::string marks;
    auto add = [&](bool set, const char* code) {
        if (!set) return;
        if (!marks.empty()) marks += ' ';
        marks += code;
    };
    add(row.MarkNU, "NU");
    add(row.MarkDL, "DL");
    add(row.MarkUL, "UL");
    add(row.MarkME, "ME");
    add(row.MarkDR, "DR");
    add(row.MarkCH, "CH");
    return marks;
}

struct Case {
    const char* first;
    const char* second;
    const char* name;
    const char* on;
    const char* off;
    const char* speed;
    const char* marks;
};

void ExpectRows(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        CallerRow row = CutCallerRow(c->first, c->second);
        SCOPED_TRACE(std::string("first '") + c->first + "' second '" + c->second + "'");
        EXPECT_EQ(Str(row.CallerName), c->name);
        EXPECT_EQ(Str(row.OnTime), c->on);
        EXPECT_EQ(Str(row.OffTime), c->off);
        EXPECT_EQ(Str(row.Speed), c->speed);
        EXPECT_EQ(Marks(row), c->marks);
    }
}

TEST(CutCallerRow, GivesTheWorkedResults) {
    const Case cases[] = {
        {"JOHN SMITH logged on at 12-25-94 14:23 at 2400 baud",
         "JOHN SMITH logged off at 12-25-94 14:55 NU0DL1UL0DR0ME1CH0PA0", "JOHN SMITH ", "14:23",
         "14:55", " 2400", "DL ME"},
        {"ANN LEE logged on at 01-02-95 09:05 at 14400E baud",
         "ANN LEE logged off at 01-02-95 09:40 NU1DL0UL1DR1ME0CH1PA0", "ANN LEE ", "09:05", "09:40",
         " 14400", "NU UL DR CH"},
        {"", "", "", "", "", "", ""},
        {"JOHN SMITH logged on at 12-25-94 14:23", "SYSOP", "P", "", "", "", ""},
        // A pair out of step: a logged-off line first, a logged-on line second.
        {"JOHN SMITH logged off at 12-25-94 14:55 NU0DL1UL0DR0ME1CH0PA0",
         "ANN LEE logged on at 01-02-95 09:05 at 2400 baud", "d", "ged off", "14:55", "0", ""},
    };
    ExpectRows(std::begin(cases), std::end(cases));
}

TEST(CutCallerRow, FallsBackWhenTextsAreMissing) {
    const Case cases[] = {
        // A second line that begins with "logged off" names nobody.
        {"", "logged off at 12-25-94 14:55 NU0DL0UL0DR0ME0CH0PA0", "", "", "14:55", "", ""},
        // No "on at ": both cuts start at the sixth character.
        {"ABCDE01-02-95 09:05 at 2400 baud", "", "", "09:05", "", " 2400", ""},
        // "on at " but no later " at": the one character left goes with the nine.
        {"X logged on at 12-25-94 14:23", "", "", "", "", "", ""},
        // 17 characters after "on at ": nothing left for the speed.
        {"X logged on at 12-25-94 14:23 at", "", "", "14:23", "", "", ""},
        // No " baud": the last character of what is left.
        {"X logged on at 12-25-94 14:23 at LOCAL", "", "", "14:23", "", "L", ""},
        // Only the first capital E goes.
        {"X logged on at 12-25-94 14:23 at 14400EE baud", "", "", "14:23", "", " 14400E", ""},
        // Times and speeds are fixed counts, whatever stands there.
        {"X logged on at 1-2-95 9:05 at 2400 baud", "", "", "05", "", "00", ""},
    };
    ExpectRows(std::begin(cases), std::end(cases));
}

TEST(CutCallerRow, TakesTheOffTimeFromAFirstLineThatHasOne) {
    const Case cases[] = {
        // Both lines have a log-off time: the first line's wins.
        {"A logged off at 12-25-94 10:10 x", "B logged off at 12-25-94 11:11 x", "B ", "", "10:10",
         "x", ""},
        // "ff at" with no blank after it: the cut falls back to dropping five,
        // so characters 15 to 19 remain.
        {"0123456789abcdefghijklmnoff at", "B logged off at 12-25-94 11:11 x", "B ",
         "efghijklmnoff", "efghi", "t", ""},
        // Fewer than five characters after the nine skipped ones.
        {"", "B logged off at 12-25-94 11", "B ", "", "11", "", ""},
    };
    ExpectRows(std::begin(cases), std::end(cases));
}

TEST(CutCallerRow, SetsMarksFromTheSecondLineOnly) {
    const Case cases[] = {
        // Every code set, PA has no mark.
        {"", "A logged off at 12-25-94 11:11 NU1DL1UL1DR1ME1CH1PA1", "A ", "", "11:11", "",
         "NU DL UL ME DR CH"},
        // A code inside the name counts; "NU1" without a blank before it does not.
        {"", "CH1NU1 logged off at 12-25-94 11:11 NU0DL0UL0DR0ME0CH0PA0", "CH1NU1 ", "", "11:11",
         "", "CH"},
        // Codes in the first line are never looked at.
        {"A logged on at 12-25-94 14:23 at 2400 baud NU1DL1UL1DR1ME1CH1", "", "", "14:23", "",
         " 2400", ""},
    };
    ExpectRows(std::begin(cases), std::end(cases));
}

TEST(CutCallerRow, HandlesLinesOfFullLength) {
    std::string first = "A logged on at 12-25-94 14:23 at " + std::string(222, '9');
    std::string second = std::string(255, 'x');
    CallerRow row = CutCallerRow(Text(first), Text(second));
    EXPECT_EQ(Str(row.CallerName), "x");
    EXPECT_EQ(Str(row.OnTime), "14:23");
    EXPECT_EQ(Str(row.Speed), "9");  // no " baud": the last character
    EXPECT_EQ(Str(row.OffTime), std::string(5, 'x'));
}

}  // namespace
}  // namespace zephr

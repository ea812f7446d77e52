/*
 * Checks the phase that picks the calls out of a callers log and writes each as a logged-on line
 * and a logged-off line with seven event codes added. Extract runs one log through ExtractSessions
 * on a board of its own and returns the session file. Most tests give tables of log lines and
 * expected session lines to ExpectSessions, while the last two use raw bytes to reach line ends,
 * end marks and length limits. Together they fix when a search for a call starts, which events
 * count for it and what happens to calls that lack a part.
 */
#include "calllog/extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/board.h"

namespace zephr {
namespace {

using test::Board;

// Exactly 40 asterisks, the only line that makes the phase look for a logged-on line.
const std::string kSeparator(40, '*');

std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::string On(const std::string& name, const std::string& time = "10:00") {
    return name + " logged on at 03-01-95 " + time + " at 2400 baud";
}
// The line as the log has it, without event codes. Expected session lines add them after it.
std::string Off(const std::string& name, const std::string& time = "10:30") {
    return name + " logged off at 03-01-95 " + time;
}
// The codes of a call without events. The leading blank belongs to what the phase appends.
const std::string kNone = " NU0DL0UL0DR0ME0CH0PA0";

// The handles live for the whole test binary: they are large and the
// open-file registry keeps their addresses.
TextHandle gLog, gSessions;

ShortText Text(const std::string& s) {
    return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(s.data()),
                                static_cast<int>(s.size()));
}

// Runs the phase over a callers log and gives the session file.
std::string Extract(const std::string& log) {
    // Each run has a new board, so no file of an earlier case can affect it, while the two handles
    // are shared and must be closed before the next run.
    OpenConsole();
    Board board;
    board.Write("CALLERS.LOG", log);
    BindFile(gLog, Text(board.Path("CALLERS.LOG")));
    BindFile(gSessions, Text(board.Path("TEMP1.ZPH")));
    EXPECT_FALSE(CreateText(gSessions).Failed());
    EXPECT_FALSE(OpenTextRead(gLog).Failed());
    ExtractSessions(gLog, gSessions);
    // Starts as false, so a query that leaves it untouched cannot pass for the end of the log.
    bool atEnd = false;
    EXPECT_FALSE(TextEof(gLog, atEnd).Failed());
    EXPECT_TRUE(atEnd) << "the log is read to its end";
    EXPECT_FALSE(CloseText(gLog).Failed());
    EXPECT_FALSE(CloseText(gSessions).Failed());
    return board.Read("TEMP1.ZPH");
}

struct Case {
    const char* what;
    std::vector<std::string> log;
    std::vector<std::string> sessions;
};

// Every case is a run of its own, and its text names it when the comparison fails.
void ExpectSessions(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(Extract(Lines(c.log)), Lines(c.sessions)) << c.what;
}

// Events are gathered from the line after the logged-on line up to and including the logged-off
// line, in any order and several to a line. The codes keep a fixed order: Upload before Download
// still gives DL1UL1. Writing the logged-off line clears them, so a message entered after A's end
// is counted for B.
TEST(ExtractSessions, PairsRegularCallsWithTheirEvents) {
    ExpectSessions({
        {"two calls",
         {kSeparator, On("JOHN SMITH"), "Upload: GAMES.ZIP", "Download: NEWS.TXT",
          Off("JOHN SMITH"), kSeparator, On("ANN LEE"), "NEW USER", "Loss of carrier",
          Off("ANN LEE")},
         {On("JOHN SMITH"), Off("JOHN SMITH") + " NU0DL1UL1DR0ME0CH0PA0", On("ANN LEE"),
          Off("ANN LEE") + " NU1DL0UL0DR1ME0CH0PA0"}},
        {"every event",
         {kSeparator, On("A"), "NEW US", "Download", "Upload", "Loss of carrier", "Entered message",
          "Chat started", "Incorrect password", Off("A")},
         {On("A"), Off("A") + " NU1DL1UL1DR1ME1CH1PA1"}},
        {"several events on one line, and on the logged-off line itself",
         {kSeparator, On("A"), "Download then Upload", Off("A") + " Loss of carrier"},
         {On("A"), Off("A") + " Loss of carrier NU0DL1UL1DR1ME0CH0PA0"}},
        {"case matters: upload and NEW USER",
         {kSeparator, On("A"), "upload", "new user", "NEW USER", Off("A")},
         {On("A"), Off("A") + " NU1DL0UL0DR0ME0CH0PA0"}},
        {"no events on the logged-on line or before it",
         {kSeparator, "Download before", On("A") + " Upload", Off("A")},
         {On("A") + " Upload", Off("A") + kNone}},
        {"events after a logged-off line count for the next call",
         {kSeparator, On("A"), Off("A"), "Entered message", kSeparator, On("B"), Off("B")},
         {On("A"), Off("A") + kNone, On("B"), Off("B") + " NU0DL0UL0DR0ME1CH0PA0"}},
    });
}

// After 39 or 41 asterisks no search begins, so B's logged-on line is not written, and its
// logged-off line finds no open pair and is dropped. Between a true separator and the logged-on
// line, other lines are passed over.
TEST(ExtractSessions, RecognisesOnlyTheExactSeparator) {
    ExpectSessions({
        {"39, 41 and 40 asterisks with a blank start no call",
         {kSeparator, On("A"), Off("A"), std::string(39, '*'), On("B"), Off("B"),
          std::string(41, '*'), On("C"), Off("C"), kSeparator + " ", On("D"), Off("D")},
         {On("A"), Off("A") + kNone}},
        {"blank lines between separator and logged-on line",
         {kSeparator, "", "", On("A"), Off("A")},
         {On("A"), Off("A") + kNone}},
    });
}

// A logged-off line with no logged-on line written before it is dropped,
// so the pairs stay in step; its call's events go with it.
TEST(ExtractSessions, DropsLoggedOffLinesOutsideAPair) {
    // In the last case the second Upload is noted after A's pair is closed. The dropped logged-off
    // line at 10:31 clears it, so B starts with no events.
    ExpectSessions({
        {"log beginning in the middle of a call",
         {"Download", Off("X"), kSeparator, On("A"), Off("A")},
         {On("A"), Off("A") + kNone}},
        {"log beginning with a logged-on line but no separator",
         {On("X"), "Upload", Off("X"), kSeparator, On("A"), Off("A")},
         {On("A"), Off("A") + kNone}},
        {"call with two logged-off lines",
         {kSeparator, On("A"), "Download", Off("A"), "Upload", Off("A", "10:31"), kSeparator,
          On("B"), Off("B")},
         {On("A"), Off("A") + " NU0DL1UL0DR0ME0CH0PA0", On("B"), Off("B") + kNone}},
    });
}

// A pair stays open until a logged-off line. In the first case B's logged-on line is therefore not
// written, and A's line is paired with B's end, with the events of both calls. A log that ends in
// an open pair leaves a lone logged-on line. During a search events are not counted and even
// another separator is passed over, so "Chat started" leaves no mark on B.
TEST(ExtractSessions, KeepsTheRulesForOtherIrregularLogs) {
    ExpectSessions({
        {"call without a logged-off line joins the next",
         {kSeparator, On("A"), "Download", kSeparator, On("B"), "Upload", Off("B"), kSeparator,
          On("C"), Off("C")},
         {On("A"), Off("B") + " NU0DL1UL1DR0ME0CH0PA0", On("C"), Off("C") + kNone}},
        {"log ending inside a call",
         {kSeparator, On("A"), Off("A"), kSeparator, On("B"), "Download"},
         {On("A"), Off("A") + kNone, On("B")}},
        {"separator without a logged-on line before the next separator",
         {kSeparator, "Chat started", Off("X"), kSeparator, On("B"), "Upload", Off("B")},
         {On("B"), Off("B") + " NU0DL0UL1DR0ME0CH0PA0"}},
        {"log ending during the search",
         {kSeparator, On("A"), Off("A"), kSeparator, "Download"},
         {On("A"), Off("A") + kNone}},
        {"log ending with a separator",
         {kSeparator, On("A"), Off("A"), kSeparator},
         {On("A"), Off("A") + kNone}},
        {"one separator", {kSeparator}, {}},
        {"empty log", {}, {}},
    });
}

// The line limit is 255 bytes. The 240 bytes of the line leave 15 of the 22 in the suffix, which
// ends after the letters ME and loses that digit and the last two codes.
TEST(ExtractSessions, CutsTheSuffixOfALongLoggedOffLine) {
    std::string off = Off("A");
    off += std::string(240 - off.size(), '.');
    std::string sessions = Extract(Lines({kSeparator, On("A"), "Upload", "Loss of carrier", off}));
    EXPECT_EQ(sessions, Lines({On("A"), off + " NU0DL0UL1DR1ME"}));
}

// The logs are raw bytes here because the line ends are themselves under test. A CR alone ends a
// line, so CR CR only adds empty lines, and the session file still gets CR LF. An LF alone ends
// nothing, so the whole log is one line that is not a separator. Byte 26 ends the log, and B's
// logged-off line after it is not seen.
TEST(ExtractSessions, TakesAnyBytes) {
    // The words "logged on" stand within the first 255 bytes, so the line is still recognised
    // after the cut.
    std::string longOn = On("A") + std::string(300, 'x');
    struct Case {
        const char* what;
        std::string log;
        std::string sessions;
    } cases[] = {
        // A std::string first: g++ 12 at -O2 takes "literal" + temporary for an overlapping copy.
        {"end mark at the start", std::string("\x1A") + Lines({kSeparator, On("A"), Off("A")}), ""},
        {"end mark in the middle ends the log",
         Lines({kSeparator, On("A"), Off("A"), kSeparator, On("B")}) + "\x1A" + Lines({Off("B")}),
         Lines({On("A"), Off("A") + kNone, On("B")})},
        {"LF-only line ends make one long line",
         kSeparator + "\n" + On("A") + "\n" + Off("A") + "\n", ""},
        {"CR CR", kSeparator + "\r\r" + On("A") + "\r\r" + Off("A") + "\r",
         Lines({On("A"), Off("A") + kNone})},
        {"byte 0 and high bytes pass through",
         Lines({kSeparator, On(std::string("A\0\xFF", 3)), Off(std::string("A\0\xFF", 3))}),
         Lines({On(std::string("A\0\xFF", 3)), Off(std::string("A\0\xFF", 3)) + kNone})},
        {"lines over 255 bytes keep their first 255", Lines({kSeparator, longOn, Off("A")}),
         Lines({longOn.substr(0, 255), Off("A") + kNone})},
    };
    for (const Case& c : cases) EXPECT_EQ(Extract(c.log), c.sessions) << c.what;
}

}  // namespace
}  // namespace zephr

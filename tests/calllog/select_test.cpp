#include "calllog/select.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/board.h"

namespace zephr {
namespace {

using test::Board;

std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

ShortText Text(const std::string& s) {
    return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(s.data()),
                                static_cast<int>(s.size()));
}

TEST(IsExcluded, MatchesTheNameAnywhereInTheFirstLine) {
    struct Case {
        const char* line;
        const char* excluded;
        bool want;
    } cases[] = {
        // An empty name excludes nobody.
        {"SYSOP logged on at 03-01-95 10:00 at 2400 baud", "", false},
        {"", "", false},
        {"SYSOP logged on at 03-01-95 10:00 at 2400 baud", "SYSOP", true},
        {"Sysop logged on at 03-01-95 10:00 at 2400 baud", "SYSOP", false},
        {"SYSOPS logged on at 03-01-95 10:00 at 2400 baud", "SYSOP", true},
        {"ANN LEE logged on at 03-01-95 10:00 at 2400 baud SYSOP", "SYSOP", true},
        {"", "SYSOP", false},
        // A trailing blank belongs to the name.
        {"SYSOP logged on at 03-01-95 10:00 at 2400 baud", "SYSOP ", true},
        {"SYSOPS logged on at 03-01-95 10:00 at 2400 baud", "SYSOP ", false},
        {"ANN LEE logged on at 03-01-95 10:00 by SYSOP", "SYSOP ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsExcluded(c.line, c.excluded), c.want)
            << "'" << c.line << "' '" << c.excluded << "'";
}

TextHandle gSessions, gSelection;

class SelectCallersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        OpenConsole();
        BindFile(gSessions, Text(board_.Path("TEMP1.ZPH")));
        BindFile(gSelection, Text(board_.Path("TEMP2.ZPH")));
    }

    // Runs the phase on a session file; gives the count and leaves the
    // selection file's bytes in selection_.
    int32_t Select(const std::string& sessions, const std::string& excluded) {
        board_.Write("TEMP1.ZPH", sessions);
        EXPECT_FALSE(OpenTextRead(gSessions).Failed());
        EXPECT_FALSE(CreateText(gSelection).Failed());
        int32_t count = SelectCallers(gSessions, gSelection, Text(excluded), &places_);
        bool atEnd = false;
        EXPECT_FALSE(TextEof(gSessions, atEnd).Failed());
        EXPECT_TRUE(atEnd) << "the session file is read to its end";
        EXPECT_FALSE(CloseText(gSessions).Failed());
        EXPECT_FALSE(CloseText(gSelection).Failed());
        selection_ = board_.Read("TEMP2.ZPH");
        return count;
    }

    Board board_;
    std::string selection_;
    LastPairStarts places_;
};

const std::string kSysop = Lines({"SYSOP logged on at 03-01-95 08:00 at 9600 baud",
                                  "SYSOP logged off at 03-01-95 08:10 NU0DL0UL0DR0ME0CH0PA0"});
const std::string kAnn = Lines({"ANN LEE logged on at 03-01-95 09:05 at 2400 baud",
                                "ANN LEE logged off at 03-01-95 09:40 NU1DL0UL1DR1ME0CH0PA0"});
const std::string kJohn =
    Lines({"JOHN SMITH logged on at 03-01-95 10:00 at 2400 baud",
           "JOHN SMITH SYSOP logged off at 03-01-95 10:30 NU0DL0UL0DR0ME0CH0PA0"});

TEST_F(SelectCallersTest, DropsThePairsOfTheExcludedCaller) {
    EXPECT_EQ(Select(kAnn + kSysop + kJohn + kSysop, "SYSOP"), 2);
    // The second line is never looked at.
    EXPECT_EQ(selection_, kAnn + kJohn);
}

TEST_F(SelectCallersTest, KeepsEveryoneWhenNobodyIsExcluded) {
    EXPECT_EQ(Select(kAnn + kSysop + kJohn, ""), 3);
    EXPECT_EQ(selection_, kAnn + kSysop + kJohn);
}

TEST_F(SelectCallersTest, PairsAnOddLastLineWithAnEmptyOne) {
    std::string last = "BOB logged on at 03-01-95 11:00 at 2400 baud";
    EXPECT_EQ(Select(kAnn + Lines({last}), "SYSOP"), 2);
    EXPECT_EQ(selection_, kAnn + Lines({last, ""}));
}

TEST_F(SelectCallersTest, EmptiesAnEarlierSelection) {
    board_.Write("TEMP2.ZPH", kAnn + kAnn);
    EXPECT_EQ(Select("", "SYSOP"), 0);
    EXPECT_EQ(selection_, "");
}

// Lines that span whole 64-byte words of the buffer without a CR, and
// CRs at the first or last byte of a word: the pair copy finds each line
// end where it is, so the selection is the session file's pairs less the
// excluded caller's, line for line.
TEST_F(SelectCallersTest, CopiesLinesOfEveryLengthAroundTheWordsOfTheBuffer) {
    auto line = [](const std::string& name, size_t length) {
        std::string text = name + " logged on";
        return text + std::string(length > text.size() ? length - text.size() : 0, '.');
    };
    const size_t lengths[] = {20, 61, 62, 63, 64, 65, 106, 126, 127, 128, 129, 191, 192, 193, 255};
    for (size_t first : {size_t{20}, size_t{41}, size_t{63}}) {
        for (size_t second : lengths) {
            for (size_t third : lengths) {
                // A 20-byte line, then one of `second` bytes (with 20 and
                // 106 its CR is at 128), one of `third`, then ordinary pairs.
                std::vector<std::string> lines = {line("AL", first), line("BO", second),
                                                  line("SYSOP", third), line("CY", 62)};
                for (int i = 0; i < 20; ++i) {
                    // Not "D" + std::to_string(i): g++ 12 warns wrongly of an
                    // overlap there when it optimises.
                    lines.push_back(line(std::string("D").append(std::to_string(i)), 40));
                    lines.push_back(line(std::string("E").append(std::to_string(i)), 58));
                }
                std::string want;
                int32_t wantCount = 0;
                for (size_t i = 0; i + 1 < lines.size(); i += 2) {
                    if (lines[i].find("SYSOP") != std::string::npos) continue;
                    want += Lines({lines[i], lines[i + 1]});
                    ++wantCount;
                }
                EXPECT_EQ(Select(Lines(lines), "SYSOP"), wantCount);
                EXPECT_EQ(selection_, want) << first << ", " << second << ", " << third;
            }
        }
    }
}

// The places handed on are those of the pairs in the file: its size, and
// where each of the last 15 pairs begins, its lines taken apart at CR LF
// (every line written ends so and holds no CR). Lines the block copy
// takes as they stand and those it leaves to the line-by-line way (too
// long, a lone CR, no line end at the end) alike, over many buffers.
TEST_F(SelectCallersTest, PlacesTheLastPairsWhereTheyAreWritten) {
    std::string odd =
        kAnn + Lines({std::string(300, 'L') + " logged on", "off"}) + "CR\ralone\r\n" + kJohn;
    for (int pairs : {0, 1, 14, 15, 16, 31, 5000}) {
        std::string sessions;
        for (int i = 0; i < pairs; ++i) sessions += i % 7 == 3 ? kSysop : i % 97 == 50 ? odd : kAnn;
        for (const std::string& end : {std::string(), std::string("BOB logged on")}) {
            int32_t count = Select(sessions + end, "SYSOP");
            std::vector<std::string> lines;
            size_t start = 0;
            for (size_t cr; (cr = selection_.find("\r\n", start)) != std::string::npos;
                 start = cr + 2)
                lines.push_back(selection_.substr(start, cr - start));
            ASSERT_EQ(lines.size(), 2u * static_cast<size_t>(count)) << pairs;
            EXPECT_EQ(places_.size, static_cast<int64_t>(selection_.size())) << pairs;
            int64_t at = 0;
            for (size_t i = 0; i < lines.size(); ++i) {
                size_t pair = i / 2;
                if (i % 2 == 0 && pair + kPlacedPairs >= static_cast<size_t>(count)) {
                    EXPECT_EQ(places_.pairStart[pair % kPlacedPairs], at)
                        << pairs << " pairs, pair " << pair;
                }
                at += static_cast<int64_t>(lines[i].size()) + 2;
            }
        }
    }
}

}  // namespace
}  // namespace zephr

/*
 * Checks the phase that turns a selection file of caller pairs into an ASCII and an ANSI bulletin.
 * The fixture's Write stores the selection text, binds and opens three shared handles, runs
 * WriteBulletins, closes the handles and reads both bulletins back. A bulletin has 23 lines: six
 * of head, fifteen rows, the foot and the pause line, so row r stands at index 5 + r. The tests
 * compare exact bytes, escape sequences included, and then which pairs the rows show, with and
 * without the recorded places of the last pairs.
 */
#include "bulletin/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/bulletin/cp437.h"
#include "tests/support/board.h"

namespace zephr {
namespace {

using test::Board;
using test::Cp437;

ShortText Text(const std::string& s) {
    return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(s.data()),
                                static_cast<int>(s.size()));
}

std::string Str(const ShortText& t) {
    return std::string(reinterpret_cast<const char*>(t.Bytes()), t.Length());
}

// Splits at CR LF only, so a lone CR or LF stays inside its line. A tail without a line end still
// counts as a line: "a\r\nb" and "a\r\nb\r\n" give the same list, which is why the head tests also
// check the last nine raw bytes.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// A pair of the selection file for a caller with the given events.
std::string Pair(const std::string& name, const std::string& suffix = "NU0DL0UL0DR0ME0CH0PA0") {
    return Lines({name + " logged on at 03-01-95 10:00 at 2400 baud",
                  name + " logged off at 03-01-95 10:30 " + suffix});
}

// Names count from 1, so the name in a row tells which pair of the file it came from.
std::string Callers(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += Pair("CALLER " + std::to_string(i));
    return bytes;
}

// The handles live for the whole test binary: they are large and the
// open-file registry keeps their addresses.
TextHandle gSelection, gAscii, gAnsi;

// Both bulletins as lines and as raw bytes, with the caller that WriteBulletins returns. The bytes
// show what splitting hides, such as a missing last line end.
struct Output {
    std::vector<std::string> ascii, ansi;
    std::string asciiBytes, ansiBytes;
    LastCaller last;
};

class WriteBulletinsTest : public ::testing::Test {
  protected:
    void SetUp() override { OpenConsole(); }

    // Runs the phase on a selection file holding `selection`.
    Output Write(const std::string& selection, int32_t count,
                 const std::string& boardName = "Test Board",
                 const LastPairStarts* places = nullptr) {
        // The selection must be on disk before its handle is opened for reading. A test may call
        // Write several times, since each call binds the same three handles anew and closes them
        // at its end.
        board_.Write("TEMP2.ZPH", selection);
        BindFile(gSelection, Text(board_.Path("TEMP2.ZPH")));
        BindFile(gAscii, Text(board_.Path("LAST.BBS")));
        BindFile(gAnsi, Text(board_.Path("LAST.ANS")));
        EXPECT_FALSE(OpenTextRead(gSelection).Failed());
        EXPECT_FALSE(CreateText(gAscii).Failed());
        EXPECT_FALSE(CreateText(gAnsi).Failed());
        Output out;
        out.last = WriteBulletins(Text(boardName), count, gSelection, gAscii, gAnsi, places);
        // All three files are closed before the bulletins are read back, so the comparisons see
        // finished files.
        EXPECT_FALSE(CloseText(gSelection).Failed());
        EXPECT_FALSE(CloseText(gAscii).Failed());
        EXPECT_FALSE(CloseText(gAnsi).Failed());
        out.asciiBytes = board_.Read("LAST.BBS");
        out.ansiBytes = board_.Read("LAST.ANS");
        out.ascii = SplitLines(out.asciiBytes);
        out.ansi = SplitLines(out.ansiBytes);
        return out;
    }

    Board board_;
};

// The ANSI test reuses parts of these lines: the third as it stands, the first 63 bytes of the
// fourth, and the sixth with a blank added. The second line holds the default board name of Write.
const std::string kAsciiHead[] = {
    "@CLS@@MOREOFF@",
    "   Zephrandolin v2.1 for Test Board",
    std::string(62, ' ') + Cp437("┌─┬─┬─┬─┬─┬─┐"),
    Cp437("┌────┬───────────────────────────────┬───────┬───────┬────────┤N│D│U│M│D│C│"),
    Cp437("│ n° │ Full name of the caller       │ On at │ Off at│ Bauds  │U│L│L│S│C│H│"),
    Cp437("├────┼───────────────────────────────┼───────┼───────┼────────┼─┼─┼─┼─┼─┼─┤"),
};
// The blank at the end is part of the expected line and makes it 76 bytes, one more than the table
// lines above it.
const std::string kFoot =
    Cp437("└────┴───────────────────────────────┴───────┴───────┴────────┴─┴─┴─┴─┴─┴─┘ ");

// Without any pair the fifteen rows are still written: 6 + 15 + 1 + 1 = 23 lines.
TEST_F(WriteBulletinsTest, WritesTheAsciiHeadAndFoot) {
    Output out = Write("", 0);
    ASSERT_EQ(out.ascii.size(), 23u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out.ascii[i], kAsciiHead[i]) << "line " << i + 1;
    // Lines are counted from 1 here, hence the index line - 1. Box characters are one byte each
    // after conversion, so the size is also the width on screen.
    for (int line : {3, 4, 5, 6}) EXPECT_EQ(out.ascii[line - 1].size(), 75u) << "line " << line;
    EXPECT_EQ(out.ascii[21], kFoot);
    EXPECT_EQ(kFoot.size(), 76u);
    EXPECT_EQ(out.ascii[22], "@PAUSE@");
    EXPECT_EQ(out.asciiBytes.substr(out.asciiBytes.size() - 9), "@PAUSE@\r\n");
}

TEST_F(WriteBulletinsTest, WritesTheAnsiHeadAndFoot) {
    Output out = Write("", 0);
    ASSERT_EQ(out.ansi.size(), 23u);
    EXPECT_EQ(out.ansi[0], "@CLS@@MOREOFF@");
    EXPECT_EQ(out.ansi[1],
              "\x1B[33;1;44m   Zephrandolin v2.1 for \x1B[32mTest Board\x1B[37;0;1;40m");
    EXPECT_EQ(out.ansi[2], kAsciiHead[2]);

    // The first 63 bytes reach through the bar after the speed column. Each of the six letters
    // then adds 8 + 1 + 8 + 1 = 18 bytes, and 63 + 108 = 171.
    std::string titles = kAsciiHead[3].substr(0, 63);
    for (char letter : std::string("NDUMDC"))
        titles += "\x1B[44;32m" + std::string(1, letter) + "\x1B[40;37m" + Cp437("│");
    EXPECT_EQ(out.ansi[3], titles);
    EXPECT_EQ(out.ansi[3].size(), 171u);

    // Eleven titles of 63 bytes together, each with 8 + 10 bytes of colour codes and a bar, after
    // one opening bar: 1 + 63 + 11 * 19 = 273.
    std::string names = Cp437("│");
    for (const char* title : {" n° ", " Full name of the caller       ", " On at ", " Off at",
                              " Bauds  ", "U", "L", "L", "S", "C", "H"})
        names += "\x1B[44;32m" + Cp437(title) + "\x1B[37;1;40m" + Cp437("│");
    EXPECT_EQ(out.ansi[4], names);
    EXPECT_EQ(out.ansi[4].size(), 273u);

    EXPECT_EQ(out.ansi[5], kAsciiHead[5] + " ");
    EXPECT_EQ(out.ansi[21], kFoot);
    EXPECT_EQ(out.ansi[22], "@PAUSE@");
    // The closing colour reset belongs to the run sequence, not to this phase.
    EXPECT_EQ(out.ansiBytes.substr(out.ansiBytes.size() - 9), "@PAUSE@\r\n");
}

// The text before the name takes 25 bytes in ASCII, leaving 230 of 255 for the name. In ANSI two
// colour codes add 10 + 5 bytes, leaving 215. The closing colour code comes after the cut text and
// is kept whole, so the ANSI line itself is longer than 255 bytes.
TEST_F(WriteBulletinsTest, CutsALongBoardNameAtTheLineLimit) {
    Output out = Write("", 0, std::string(240, 'B'));
    EXPECT_EQ(out.ascii[1], "   Zephrandolin v2.1 for " + std::string(230, 'B'));
    EXPECT_EQ(out.ascii[1].size(), 255u);
    EXPECT_EQ(out.ansi[1], "\x1B[33;1;44m   Zephrandolin v2.1 for \x1B[32m" +
                               std::string(215, 'B') + "\x1B[37;0;1;40m");

    Output empty = Write("", 0, "");
    EXPECT_EQ(empty.ascii[1], "   Zephrandolin v2.1 for ");
    EXPECT_EQ(empty.ansi[1], "\x1B[33;1;44m   Zephrandolin v2.1 for \x1B[32m\x1B[37;0;1;40m");
}

// The pair of the worked example, shown as row 15.
const std::string kJohnSmith =
    Lines({"JOHN SMITH logged on at 12-25-94 14:23 at 2400 baud",
           "JOHN SMITH logged off at 12-25-94 14:55 NU0DL1UL0DR0ME1CH0PA0"});

// Fourteen filler pairs push the example into row 15, which is index 20 and carries the number 01.
TEST_F(WriteBulletinsTest, WritesAFullRow) {
    Output out = Write(Callers(14) + kJohnSmith, 15);
    EXPECT_EQ(out.ascii[20],
              Cp437("│ 01 │ JOHN SMITH                    │ 14:23 │ 14:55 │   2400 │ │■│ │■│ │ │"));
    EXPECT_EQ(out.ascii[20].size(), 75u);
    // One mark cell with its closing bar. The example has DL1 and ME1, which fill the second and
    // fourth cells, because the message mark is shown before the carrier mark.
    std::string clear = "\x1B[44m \x1B[40m" + Cp437("│");
    std::string set = "\x1B[44m" + Cp437("■") + "\x1B[40m" + Cp437("│");
    EXPECT_EQ(out.ansi[20], Cp437("│") + "\x1B[44;1;34m 01 \x1B[37;1;40m" + Cp437("│") +
                                "\x1B[44;1;33m JOHN SMITH " + std::string(19, ' ') +
                                "\x1B[37;1;40m" + Cp437("│") + "\x1B[44;36;1m 14:23 \x1B[37;40;1m" +
                                Cp437("│") + "\x1B[44;37;1m 14:55 \x1B[37;40;1m" + Cp437("│") +
                                "\x1B[44;32;1m   2400 \x1B[37;1;40m" + Cp437("│") + clear + set +
                                clear + set + clear + clear);
    // The name keeps the blank that stands before "logged off", while the whole logged-off line is
    // returned with its event codes.
    EXPECT_EQ(Str(out.last.Name), "JOHN SMITH ");
    EXPECT_EQ(Str(out.last.OffLine),
              "JOHN SMITH logged off at 12-25-94 14:55 NU0DL1UL0DR0ME1CH0PA0");
}

// Nine pairs leave row 10 without a caller, and it still gets its number, 16 - 10 = 06. The name
// and speed cells keep their widths, but each time cell shrinks from 7 bytes to 2, so the row is
// 75 - 2 * 5 = 65 bytes.
TEST_F(WriteBulletinsTest, WritesAnEmptyRow) {
    Output out = Write(Callers(9), 9);
    const std::string& row10 = out.ascii[15];
    EXPECT_EQ(row10, Cp437("│ 06 │                               │  │  │        │ │ │ │ │ │ │"));
    EXPECT_EQ(row10.size(), 65u);
    std::string clear = "\x1B[44m \x1B[40m" + Cp437("│");
    EXPECT_EQ(out.ansi[15], Cp437("│") + "\x1B[44;1;34m 06 \x1B[37;1;40m" + Cp437("│") +
                                "\x1B[44;1;34m " + std::string(30, ' ') + "\x1B[37;1;40m" +
                                Cp437("│") + "\x1B[44;36;1m  \x1B[37;40;1m" + Cp437("│") +
                                "\x1B[44;37;1m  \x1B[37;40;1m" + Cp437("│") + "\x1B[44;32;1m" +
                                std::string(7, ' ') + " \x1B[37;1;40m" + Cp437("│") + clear +
                                clear + clear + clear + clear + clear);
}

TEST_F(WriteBulletinsTest, NumbersRowsDownwardAndCyclesNameColours) {
    const char* numbers[] = {"15", "14", "13", "12", "11", "10", "09", "08",
                             "07", "06", "05", "04", "03", "02", "01"};
    const char* colours[] = {"34", "35", "33", "34", "35", "33", "34", "35",
                             "33", "34", "35", "33", "34", "35", "33"};
    // Fifteen pairs fill every row, so row r shows caller r, the number 16 - r and the name colour
    // at place r in a cycle of three.
    Output out = Write(Callers(15), 15);
    for (int r = 1; r <= 15; ++r) {
        const std::string& ascii = out.ascii[5 + r];
        const std::string& ansi = out.ansi[5 + r];
        EXPECT_EQ(ascii.substr(0, 4), Cp437("│ ") + numbers[r - 1]) << "row " << r;
        std::string nameStart =
            Cp437("│") + "\x1B[44;1;" + colours[r - 1] + "m CALLER " + std::to_string(r) + " ";
        // The name cell starts at byte 25: a bar, 10 bytes of colour, 4 of number cell and 10 of
        // colour stand before it.
        EXPECT_EQ(ansi.substr(25, nameStart.size()), nameStart) << "row " << r;
    }
}

TEST_F(WriteBulletinsTest, ColoursTheCarrierAndChatMarks) {
    Output out = Write(Pair("A", "NU1DL0UL0DR1ME0CH0PA0") + Pair("B", "NU0DL1UL1DR0ME1CH1PA1"), 2);
    std::string v = Cp437("│");
    std::string blue = "\x1B[44m" + Cp437("■") + "\x1B[40m" + v;
    std::string clear = "\x1B[44m \x1B[40m" + v;
    std::string red = "\x1B[44;31m" + Cp437("■") + "\x1B[40;37m" + v;
    std::string green = "\x1B[44;32m" + Cp437("■") + "\x1B[40;37m" + v;
    // Columns NU, DL, UL, ME, DR, CH: the carrier mark comes after the message mark.
    std::string aMarks = blue + clear + clear + clear + red + clear;
    // The codes in the file run NU, DL, UL, DR, ME, CH, PA. B's ME1 therefore lands in the fourth
    // cell and its DR0 in the fifth, and PA1 has no cell of its own.
    std::string bMarks = clear + blue + blue + blue + clear + green;
    EXPECT_EQ(out.ansi[6].substr(out.ansi[6].size() - aMarks.size()), aMarks);
    EXPECT_EQ(out.ansi[7].substr(out.ansi[7].size() - bMarks.size()), bMarks);
    // Fourteen bytes are the blank that ends the speed cell, its bar, and six marks with a bar
    // each.
    EXPECT_EQ(out.ascii[6].substr(out.ascii[6].size() - 14), Cp437(" │■│ │ │ │■│ │"));
    EXPECT_EQ(out.ascii[7].substr(out.ascii[7].size() - 14), Cp437(" │ │■│■│■│ │■│"));
}

// Cells grow instead of cutting their text. The name field holds 30 bytes with its blank, so 29
// letters fit and 30 widen the row to 76. The speed has room for six digits, and a seventh widens
// the row in the same way.
TEST_F(WriteBulletinsTest, WidensRowsForLongNamesAndSpeeds) {
    struct Case {
        std::string name;  // before " logged off", so the field ends with a blank
        std::string speed;
        size_t width;
        std::string middle;  // the row from its name on, as far as the speed cell
    } cases[] = {
        {std::string(29, 'N'), "2400", 75,
         std::string(29, 'N') + Cp437(" │ 10:00 │ 10:30 │   2400 │")},
        {std::string(30, 'N'), "2400", 76,
         std::string(30, 'N') + Cp437(" │ 10:00 │ 10:30 │   2400 │")},
        {"ANN", "123456", 75, "ANN " + std::string(26, ' ') + Cp437("│ 10:00 │ 10:30 │ 123456 │")},
        {"ANN", "1234567", 76,
         "ANN " + std::string(26, ' ') + Cp437("│ 10:00 │ 10:30 │ 1234567 │")},
    };
    for (const Case& c : cases) {
        // The two lines carry different names on purpose: the row must show the one from the
        // logged-off line, while the speed comes from the logged-on line.
        std::string pair = Lines({"X logged on at 03-01-95 10:00 at " + c.speed + " baud",
                                  c.name + " logged off at 03-01-95 10:30 NU0DL0UL0DR0ME0CH0PA0"});
        Output out = Write(pair, 1);
        const std::string& row = out.ascii[6];
        EXPECT_EQ(row.size(), c.width) << c.name << " " << c.speed;
        // The name begins at byte 7, after the bar, the four-byte number cell, the second bar and
        // a blank.
        EXPECT_EQ(row.substr(7, c.middle.size()), c.middle) << c.name << " " << c.speed;
    }
}

// The name shown in an ASCII row, without its filling.
std::string ShownName(const std::string& row) {
    std::string name = row.substr(7, 30);
    // For a field of blanks the search gives npos, and npos + 1 wraps to 0, so an empty row gives
    // an empty name.
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

TEST_F(WriteBulletinsTest, ShowsTheLastFifteenPairs) {
    for (int pairs : {0, 3, 14, 15, 16, 40}) {
        Output out = Write(Callers(pairs), pairs);
        // With 16 pairs one is skipped: row 1 shows caller 2 and row 15 caller 16. With 3 pairs
        // none is skipped and rows 4 to 15 are empty.
        int skipped = pairs > 15 ? pairs - 15 : 0;
        for (int r = 1; r <= 15; ++r) {
            int caller = skipped + r;
            std::string want = caller <= pairs ? "CALLER " + std::to_string(caller) : "";
            EXPECT_EQ(ShownName(out.ascii[5 + r]), want) << pairs << " pairs, row " << r;
        }
        // The returned caller is the one in row 15, so with fewer than fifteen pairs both its
        // texts are empty, even though other rows show callers.
        std::string last = pairs >= 15 ? "CALLER " + std::to_string(pairs) : "";
        EXPECT_EQ(Str(out.last.Name), pairs >= 15 ? last + " " : "") << pairs << " pairs";
        EXPECT_EQ(Str(out.last.OffLine),
                  pairs >= 15 ? last + " logged off at 03-01-95 10:30 NU0DL0UL0DR0ME0CH0PA0" : "")
            << pairs << " pairs";
    }
}

TEST_F(WriteBulletinsTest, SkipsBeyondTheSixteenBitRange) {
    const int pairs = 16500;  // 2 * 16500 - 30 does not fit in 16 bits
    std::string selection = Callers(pairs);
    Output out = Write(selection, pairs);
    // The first row shown is 16500 - 15 + 1 = 16486.
    EXPECT_EQ(ShownName(out.ascii[6]), "CALLER 16486");
    EXPECT_EQ(ShownName(out.ascii[20]), "CALLER 16500");
}

// Where a selection file written pair by pair places its pairs: each pair
// is two lines, each followed by CR LF.
LastPairStarts PlacesOf(const std::vector<std::string>& lines) {
    LastPairStarts places;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The size so far is the offset where the next line starts, and at the end it is the size
        // of the file. Starts are kept in a ring, so a later pair overwrites the one kPlacedPairs
        // before it.
        if (i % 2 == 0) places.pairStart[(i / 2) % kPlacedPairs] = places.size;
        places.size += static_cast<int64_t>(lines[i].size()) + 2;
    }
    return places;
}

// Reading from where the selection placed the last pairs shows what reading
// the file through shows, for lines the reader could take apart wrongly
// (empty ones, LF at the start or end, lone CR-free LFs) and around the
// 15-pair edge; so does a file that is not as the places say, which is
// read through instead.
TEST_F(WriteBulletinsTest, ReadsTheLastPairsWhereTheSelectionPlacedThem) {
    const std::vector<std::string> odd = {"", "\nLF first", "LF last\n", "a\nb", "\n", "x"};
    for (int pairs : {15, 16, 17, 29, 30, 31, 100}) {
        std::vector<std::string> lines;
        for (int i = 0; i < 2 * pairs; ++i)
            lines.push_back(i % 3 == 0 ? odd[static_cast<size_t>(i / 3) % odd.size()]
                                       : "CALLER " + std::to_string(i / 2) +
                                             (i % 2 ? " logged off" : " logged on"));
        std::string selection = Lines(lines);
        // Read without places, this is the reference for all the variants below.
        Output whole = Write(selection, pairs);
        LastPairStarts places = PlacesOf(lines);
        Output placed = Write(selection, pairs, "Test Board", &places);
        EXPECT_EQ(placed.asciiBytes, whole.asciiBytes) << pairs << " pairs";
        EXPECT_EQ(placed.ansiBytes, whole.ansiBytes) << pairs << " pairs";
        EXPECT_EQ(Str(placed.last.OffLine), Str(whole.last.OffLine)) << pairs << " pairs";

        LastPairStarts longer = places;
        longer.size += 1;  // another program added to the file
        EXPECT_EQ(Write(selection, pairs, "Test Board", &longer).asciiBytes, whole.asciiBytes);
        // The index is that of the first pair shown, the place where reading would begin.
        LastPairStarts astray = places;
        astray.pairStart[(pairs - 15) % kPlacedPairs] += 1;  // not after a line end
        EXPECT_EQ(Write(selection, pairs, "Test Board", &astray).asciiBytes, whole.asciiBytes);
        if (pairs == 15) continue;  // nothing to pass over: the places are not asked
        // The file changed after the selection wrote it: it is read through.
        const size_t start = static_cast<size_t>(places.pairStart[(pairs - 15) % kPlacedPairs]);
        // The first line longer by as many bytes as the line before the
        // last pairs with its line end: a CR LF stands where they began.
        const std::string lead(lines[static_cast<size_t>(2 * (pairs - 15) - 1)].size() + 2, 'S');
        // The longer first line moves everything by this length, so the line before the last pairs
        // now begins at the recorded start. The two bytes before it are still CR LF, and the place
        // looks right although the file has grown.
        struct Change {
            const char* what;
            std::string file;
        } changes[] = {
            {"the LF before the last pairs overwritten",
             selection.substr(0, start - 1) + "Z" + selection.substr(start)},
            {"the CR before the last pairs overwritten",
             selection.substr(0, start - 2) + "Z" + selection.substr(start - 1)},
            {"the first line longer", lead + selection},
        };
        // The reference is the changed file itself read without places, since the change may alter
        // what the rows show.
        for (const Change& change : changes) {
            EXPECT_EQ(Write(change.file, pairs, "Test Board", &places).asciiBytes,
                      Write(change.file, pairs).asciiBytes)
                << change.what << ", " << pairs << " pairs";
        }
    }
}

}  // namespace
}  // namespace zephr

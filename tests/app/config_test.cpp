// ReadConfig on real ZEPHR.CFG files: every setting by its line, the line
// rules of the text layer, and the stop on a bad number.
#include "app/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/in_board.h"

namespace zephr::test {
namespace {

using namespace std::string_literals;

using Fields = std::vector<std::string>;  // the twelve settings, numbers and flags as text

Fields FieldsOf(const Config& c) {
    auto flag = [](bool on) { return std::string(on ? "on" : "off"); };
    return {Str(c.BoardName),          Str(c.ExcludedName),     std::to_string(c.ReservedNumber),
            Str(c.AsciiBulletinPath),  Str(c.AnsiBulletinPath), Str(c.BbsDir),
            flag(c.NotifyCarrier),     flag(c.NotifyNewUser),   flag(c.NotifyUpload),
            flag(c.NotifyBadPassword), Str(c.AnsiNoticePath),   Str(c.AsciiNoticePath)};
}

// What a file without any lines gives: a missing number shows as "0" and a missing flag as "off".
const Fields kNothing = {"", "", "0", "", "", "", "off", "off", "off", "off", "", ""};

// Puts the line end after every line, the last one too. A case that needs an unfinished last line
// cuts the end off or appends bare text.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// ReadConfig takes no path, so each case overwrites the same ZEPHR.CFG on the fixture's board
// before reading.
class ReadConfigTest : public InBoardTest {
  protected:
    Fields Read(const std::string& file) {
        board.Write("ZEPHR.CFG", file);
        return FieldsOf(ReadConfig());
    }
};

TEST_F(ReadConfigTest, TakesEachSettingFromItsLine) {
    const std::string x300(300, 'x');
    const std::vector<std::string> twelve = {
        " Board  Name ", "", "42", "last.bbs  ", "C:\\BBS\\LAST.ANS", "BBS",
        "Yes",           "", "y",  "no",         "NOT\0ICE.ANS"s,     "NOTICE.BBS"};
    // Text settings come back byte for byte, with blanks and NUL kept; only the number and the
    // flags are interpreted.
    const Fields want = {" Board  Name ", "",          "42",  "last.bbs  ", "C:\\BBS\\LAST.ANS",
                         "BBS",           "on",        "off", "on",         "off",
                         "NOT\0ICE.ANS"s, "NOTICE.BBS"};
    struct Case {
        const char* what;
        std::string file;
        Fields want;
    } cases[] = {
        {"CR LF lines, a thirteenth ignored", Joined(twelve, "\r\n") + "LINE 13\r\n", want},
        {"bare CR lines", Joined(twelve, "\r"), want},
        {"last line without its line end",
         Joined(twelve, "\r\n").substr(0, Joined(twelve, "\r\n").size() - 2), want},
        // As a Linux or Windows editor saves it: LF, CR LF and CR all end a
        // line, and a UTF-8 byte-order mark in front is no part of line 1.
        {"LF lines", Joined(twelve, "\n"), want},
        {"LF lines, a UTF-8 byte-order mark in front", "\xEF\xBB\xBF" + Joined(twelve, "\n"), want},
        {"CR LF lines, a byte-order mark in front", "\xEF\xBB\xBF" + Joined(twelve, "\r\n"), want},
        {"LF, CR LF and CR mixed; LF LF is an empty line",
         "Board\nSYSOP\r\n7\rA.BBS\n\nBBS\n",
         {"Board", "SYSOP", "7", "A.BBS", "", "BBS", "off", "off", "off", "off", "", ""}},
        {"a byte-order mark only at the very start",
         "Board\r\n\xEF\xBB\xBFSYSOP\r\n1\r\n",
         {"Board", "\xEF\xBB\xBFSYSOP", "1", "", "", "", "off", "off", "off", "off", "", ""}},
        {"LF lines longer than 255: each its own",
         Joined({x300, "SYSOP", "1", "A.BBS", "A.ANS", "BBS", "Y", "Y"}, "\n"),
         {x300.substr(0, 255), "SYSOP", "1", "A.BBS", "A.ANS", "BBS", "on", "on", "off", "off", "",
          ""}},
        {"byte 26 inside line 1 ends the file", "Board\x1Arest\r\nSYSOP\r\n42\r\nA.BBS\r\n",
         [] {
             Fields f = kNothing;
             f[0] = "Board";
             return f;
         }()},
        {"byte 26 before line 3: no number, no error",
         "Board\r\nSYSOP\r\n\x1A"
         "42abc\r\nA.BBS\r\n",
         {"Board", "SYSOP", "0", "", "", "", "off", "off", "off", "off", "", ""}},
        {"byte 26 after line 6",
         Joined({"Board", "SYSOP", "-3", "A.BBS", "A.ANS", "BBS"}, "\r\n") + "\x1AY\r\nY\r\n",
         {"Board", "SYSOP", "-3", "A.BBS", "A.ANS", "BBS", "off", "off", "off", "off", "", ""}},
        {"six lines: flags off, notice paths empty",
         Joined({"Board", "SYSOP", "5", "A.BBS", "A.ANS", "BBS"}, "\r\n"),
         {"Board", "SYSOP", "5", "A.BBS", "A.ANS", "BBS", "off", "off", "off", "off", "", ""}},
        {"ends before line 3", "Board\r\n",
         [] {
             // A file that ends before its number gives 0 and goes on, unlike a number that is
             // there but malformed, which ends the process with 106.
             Fields f = kNothing;
             f[0] = "Board";
             return f;
         }()},
        {"empty file", "", kNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.file), c.want);
    }
}

// The lines a run needs are counted before anything is read: each line end,
// and text after the last one, counts; the file ends at its first byte 26.
TEST_F(ReadConfigTest, ConfigLineCountCountsUpToTwelve) {
    // One line short of the twelve, so that each case decides by what it appends whether a twelfth
    // line exists.
    const std::vector<std::string> eleven = {"B", "E", "0", "A.BBS", "A.ANS", "BBS",
                                             "Y", "Y", "Y", "Y",     "N.ANS"};
    struct Case {
        const char* what;
        std::string file;
        int want;
    } cases[] = {
        {"empty", "", 0},
        {"eleven CR LF lines", Joined(eleven, "\r\n"), 11},
        {"eleven, the twelfth without a line end", Joined(eleven, "\r\n") + "N.BBS", 12},
        {"eleven and an empty twelfth", Joined(eleven, "\r\n") + "\r\n", 12},
        {"twelve LF lines and a BOM", "\xEF\xBB\xBF" + Joined(eleven, "\n") + "N.BBS\n", 12},
        {"thirteen", Joined(eleven, "\r\n") + "N.BBS\r\nY\r\n", 12},
        {"a byte 26 after line 11", Joined(eleven, "\r\n") + "\x1AN.BBS\r\n", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.Write("ZEPHR.CFG", c.file);
        // The count stops at twelve: the file of thirteen lines also gives 12, so the result
        // cannot tell a full file from a longer one.
        EXPECT_EQ(ConfigLineCount(), c.want);
    }
}

// Only the first byte decides: "YN" is on, while a blank or tab before the Y makes it off. Byte D9
// is 'Y' (59) with the top bit set, so it would pass if the comparison dropped that bit.
TEST_F(ReadConfigTest, FlagIsOnExactlyWhenItsLineStartsWithY) {
    struct Case {
        std::string line;
        const char* want;
    } cases[] = {
        {"Y", "on"},   {"y", "on"},  {"Yes", "on"}, {"yes", "on"}, {"YN", "on"},   {"N", "off"},
        {"no", "off"}, {"1", "off"}, {" Y", "off"}, {"", "off"},   {"\tY", "off"}, {"\xD9", "off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flag line \"" + c.line + "\"");
        Fields got =
            Read(Joined({"B", "E", "0", "A", "N", "D", c.line, c.line, c.line, c.line}, "\r\n"));
        EXPECT_EQ(Fields(got.begin() + 6, got.begin() + 10), Fields(4, c.want));
    }
}

TEST_F(ReadConfigTest, LineThirteenSwitchesOnReportingEachCallOnce) {
    const std::vector<std::string> twelve = {"B", "E", "0", "A.BBS", "A.ANS", "BBS",
                                             "Y", "Y", "Y", "Y",     "N.ANS", "N.BBS"};
    struct Case {
        const char* what;
        std::string file;
        bool want;
    } cases[] = {
        {"twelve lines, as older files have", Joined(twelve, "\r\n"), false},
        {"Y", Joined(twelve, "\r\n") + "Y\r\n", true},
        {"yes, without a line end", Joined(twelve, "\r\n") + "yes", true},
        {"N", Joined(twelve, "\r\n") + "N\r\n", false},
        {"empty", Joined(twelve, "\r\n") + "\r\n", false},
        {"byte 26 before it", Joined(twelve, "\r\n") + "\x1AY\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.Write("ZEPHR.CFG", c.file);
        EXPECT_EQ(ReadConfig().ReportEachCallOnce, c.want);
    }
}

// Line 14 names the JSON file only when it ends in .JSN or .JSON, any case;
// anything else there, a stray line of an older file say, is no file.
TEST_F(ReadConfigTest, LineFourteenNamesTheJsonFileOnlyWhenItIsAJsonName) {
    const std::string thirteen =
        Joined({"B", "E", "0", "A.BBS", "A.ANS", "BBS", "Y", "Y", "Y", "Y", "N.ANS", "N.BBS", "N"},
               "\r\n");
    // The name is kept as written, whatever its case. A bare ".JSN" has no name before the ending,
    // "JSON" has no dot, and in "LASTCALL.JSNX" the ending is not the last thing on the line.
    const struct {
        std::string line14;
        std::string want;
    } cases[] = {
        {"LASTCALL.JSN", "LASTCALL.JSN"},
        {"c:\\www\\lastcall.json", "c:\\www\\lastcall.json"},
        {"A.JsOn", "A.JsOn"},
        {"/srv/www/last.jsn", "/srv/www/last.jsn"},
        {".JSN", ""},
        {"JSON", ""},
        {"LASTCALL.JSN.BAK", ""},
        {"LASTCALL.JSNX", ""},
        {"LASTCALL.TXT", ""},
        {"Y", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line 14 \"" + c.line14 + "\"");
        board.Write("ZEPHR.CFG", thirteen + c.line14 + "\r\n");
        EXPECT_EQ(Str(ReadConfig().CallersJsonPath), c.want);
    }
    board.Write("ZEPHR.CFG", thirteen);
    EXPECT_EQ(Str(ReadConfig().CallersJsonPath), "") << "thirteen lines, as older files have";
}

// Blanks, tabs and control bytes before the number are passed over, and one of them after it ends
// it. "$2A" is hexadecimal, 2 * 16 + 10 = 42. The NUL case is written as two literals because
// "\00" would be a single octal escape.
TEST_F(ReadConfigTest, ReservedNumberIsTheFirstRunAndTheRestOfItsLineIsSkipped) {
    struct Case {
        std::string line;
        const char* want;
    } cases[] = {
        {"42", "42"},
        {"   42", "42"},
        {"\t 42", "42"},
        {"42 and more", "42"},
        {"42\x01z", "42"},
        {"-42", "-42"},
        {"+7", "7"},
        {"$2A", "42"},
        {"0", "0"},
        {"\0"
         "0"s,
         "0"},  // a NUL is a control byte before the number, not its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line 3 \"" + c.line + "\"");
        Fields got = Read(Joined({"B", "E", c.line, "A.BBS", "A.ANS"}, "\r\n"));
        EXPECT_EQ(got[2], c.want);
        EXPECT_EQ(got[3], "A.BBS");
        EXPECT_EQ(got[4], "A.ANS");
    }
}

TEST_F(ReadConfigTest, EmptyLineThreeTakesTheNumberOfLineFourAndShiftsTheRest) {
    for (const std::string line3 : {"", "   "}) {
        SCOPED_TRACE("line 3 \"" + line3 + "\"");
        EXPECT_EQ(Read(Joined({"B", "E", line3, "7 rest", "A.BBS", "A.ANS", "BBS", "Y", "N", "y",
                               "n", "N.ANS", "N.BBS"},
                              "\r\n")),
                  (Fields{"B", "E", "7", "A.BBS", "A.ANS", "BBS", "on", "off", "on", "off", "N.ANS",
                          "N.BBS"}));
    }
}

TEST_F(ReadConfigTest, BadNumberOnLineThreeStopsWith106) {
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"digits then letters", Joined({"B", "E", "42abc", "A.BBS"}, "\r\n")},
        {"a word", Joined({"B", "E", "abc", "A.BBS"}, "\r\n")},
        {"empty line 3, a path on line 4", Joined({"B", "E", "", "LAST.BBS", "LAST.ANS"}, "\r\n")},
        {"a lone sign", Joined({"B", "E", "-", "A.BBS"}, "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board.Write("ZEPHR.CFG", c.file);
        // ReadConfig ends the process here, so it runs in a child process and the remaining cases
        // still get their turn.
        EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(106), "");
    }
}

}  // namespace
}  // namespace zephr::test

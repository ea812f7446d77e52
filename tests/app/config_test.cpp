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

const Fields kNothing = {"", "", "0", "", "", "", "off", "off", "off", "off", "", ""};

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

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
        {"a lone LF inside a line is kept",
         "Board\nName\r\nSYSOP\r\n7\r\n",
         {"Board\nName", "SYSOP", "7", "", "", "", "off", "off", "off", "off", "", ""}},
        {"long lines give 255 characters, the rest of the line skipped",
         Joined({x300, "SYSOP", "1", "A.BBS", "A.ANS", "BBS", "Y", "Y", "Y", "Y", "N.ANS", x300},
                "\r\n"),
         {x300.substr(0, 255), "SYSOP", "1", "A.BBS", "A.ANS", "BBS", "on", "on", "on", "on",
          "N.ANS", x300.substr(0, 255)}},
        {"LF-only file longer than 255: one line",
         Joined({x300.substr(0, 200), "SYSOP", "1", "A.BBS", "A.ANS", "BBS", "Y", "Y"}, "\n"),
         [&] {
             Fields f = kNothing;
             f[0] = (x300.substr(0, 200) + "\nSYSOP\n1\nA.BBS\nA.ANS\nBBS\nY\nY\n").substr(0, 255);
             return f;
         }()},
        {"LF-only file shorter than 255: the whole file",
         "Board\nSYSOP\n1\nA.BBS\nA.ANS\nBBS\nY\nY\nY\nY\nN.ANS\nN.BBS\n",
         [] {
             Fields f = kNothing;
             f[0] = "Board\nSYSOP\n1\nA.BBS\nA.ANS\nBBS\nY\nY\nY\nY\nN.ANS\nN.BBS\n";
             return f;
         }()},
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

TEST_F(ReadConfigTest, ReservedNumberIsTheFirstRunAndTheRestOfItsLineIsSkipped) {
    struct Case {
        std::string line;
        const char* want;
    } cases[] = {
        {"42", "42"},          {"   42", "42"},   {"\t 42", "42"},
        {"42 and more", "42"}, {"42\x01z", "42"}, {"-42", "-42"},
        {"+7", "7"},           {"$2A", "42"},     {"0", "0"},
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
        EXPECT_EXIT(ReadConfig(), ::testing::ExitedWithCode(106), "");
    }
}

}  // namespace
}  // namespace zephr::test

// The notices phase in this process: the blocks of both notice files, the
// stamp, the event table's switches and codes, and the order of blocks and
// deliveries.
#include "notice/notices.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/notice/blocks.h"
#include "tests/notice/scene.h"
#include "tests/notice/status_log.h"

namespace zephr::test {
namespace {

using Strings = std::vector<std::string>;

const std::string kWhen = "03/03/1995 at 21:05";
// Every code the phase looks for, and three it does not.
const std::string kAllEvents = "JOHN SMITH logged off at 03-03-95 21:04 NU1DL1UL1DR1ME1CH1PA1";

struct EventCase {
    const char* flags;
    const char* words;
    const char* status;
};

// One switch at a time, with every code in the line: each row fires alone.
TEST(WriteNotices, EachEventAppendsItsBlockToBothFiles) {
    const EventCase cases[] = {
        {"YNNN", "dropped carrier", "Loss of carrier detected for last user"},
        {"NYNN", "first called @BOARDNAME@", "Last caller was a new user"},
        {"NNYN", "uploaded file(s)", "Last caller uploaded file(s)"},
        {"NNNY", "entered bad password", "Incorrect password attemp"},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.words);
        Scene scene;
        scene.Run("JOHN SMITH ", kAllEvents, c.flags);
        EXPECT_EQ(scene.Ascii(), AsciiBlock(AsciiSentence("JOHN SMITH", c.words, kWhen)));
        EXPECT_EQ(scene.Ansi(), AnsiBlock(AnsiSentence("JOHN SMITH", c.words, kWhen)));
        EXPECT_EQ(StatusMessages(), (Strings{c.status, "Searching for JOHN SMITH"}));
    }
}

// The layout written out once in full, byte for byte.
TEST(WriteNotices, WritesTheBlockOfTheExample) {
    Scene scene;
    scene.Run("JOHN SMITH ", kAllEvents, "YNNN");
    const std::string dashes24(24, '\xC4'), dashes55(55, '\xC4');
    EXPECT_EQ(scene.Ascii(),
              "@CLS@\r\n"
              "Message from Zephrandolin v2.1 " +
                  dashes24 +
                  "\xFE\r\n"
                  "JOHN SMITH dropped carrier on 03/03/1995 at 21:05.\r\n" +
                  dashes55 +
                  "\xFE\r\n"
                  "@MORE@\r\n");
    EXPECT_EQ(scene.Ansi(),
              "@CLS@\r\n"
              "\x1B[1;37mMessage from Zephrandolin v2.1 " +
                  dashes24 +
                  "\xFE\r\n"
                  "\x1B[32;1m JOHN SMITH\x1B[33m dropped carrier on 03/03/1995 at 21:05.\r\n"
                  "\x1B[1;37m" +
                  dashes55 +
                  "\xFE\r\n"
                  "@MORE@\r\n");
}

// A new caller who uploaded and dropped carrier: three blocks in table
// order, each followed by its own delivery, all with the stamp taken at the
// start although the clock moves on during the phase.
TEST(WriteNotices, ThreeEventsGiveThreeBlocksInTableOrderWithOneStamp) {
    Scene scene;
    scene.board.Write("BBS/MWORK/USERS.DAT", Record("SYSOP") + Record("JOHN SMITH"));
    for (const std::string base : {"ZEPHRDRP", "ZEPHRNEW", "ZEPHRUPL"}) {
        scene.board.Write(base + ".ANS", "\x1B[31m" + base + "\r\n");
        scene.board.Write(base + ".BBS", base + "\r\n");
    }
    OnStatus() = [](const std::string&) { setenv("ZEPHR_TEST_CLOCK", "1999-12-31 23:59", 1); };
    scene.Run("JOHN SMITH ", "JOHN SMITH logged off at 03-03-95 21:04 NU1DL0UL1DR1ME0CH0PA0");

    const char* words[] = {"dropped carrier", "first called @BOARDNAME@", "uploaded file(s)"};
    std::string ascii, ansi;
    for (const char* w : words) {
        ascii += AsciiBlock(AsciiSentence("JOHN SMITH", w, kWhen));
        ansi += AnsiBlock(AnsiSentence("JOHN SMITH", w, kWhen));
    }
    EXPECT_EQ(scene.Ascii(), ascii);
    EXPECT_EQ(scene.Ansi(), ansi);
    Strings expected;
    for (const char* status : {"Loss of carrier detected for last user",
                               "Last caller was a new user", "Last caller uploaded file(s)"})
        expected.insert(expected.end(), {status, "Searching for JOHN SMITH", "User found!",
                                         "Sending ANSI message", "Sending Ascii message"});
    EXPECT_EQ(StatusMessages(), expected);
    EXPECT_EQ(scene.board.Read("BBS/DISPLAY/2.BBS"),
              Delivery("ZEPHRDRP\r\n") + Delivery("ZEPHRNEW\r\n") + Delivery("ZEPHRUPL\r\n"));
    EXPECT_EQ(scene.board.Read("BBS/DISPLAY/2.ANS"), Delivery("\x1B[31mZEPHRDRP\r\n") +
                                                         Delivery("\x1B[31mZEPHRNEW\r\n") +
                                                         Delivery("\x1B[31mZEPHRUPL\r\n"));
}

// All four events: the user file is read for the first one only, whose
// answer serves the rest; each event still shows the search and one
// "User found!" per matching record. A user file changed after the first
// delivery (here: emptied) changes nothing.
TEST(WriteNotices, FourEventsReadTheUserFileOnceAndShowEachSearch) {
    Scene scene;
    scene.board.Write("BBS/MWORK/USERS.DAT",
                      Record("JOHN SMITH") + Record("SYSOP") + Record("JOHN SMITHSON"));
    for (const std::string base : {"ZEPHRDRP", "ZEPHRNEW", "ZEPHRUPL", "ZEPHRPWD"}) {
        scene.board.Write(base + ".ANS", "\x1B[31m" + base + "\r\n");
        scene.board.Write(base + ".BBS", base + "\r\n");
    }
    OnStatus() = [&scene](const std::string& status) {
        if (status == "Sending Ascii message") scene.board.Write("BBS/MWORK/USERS.DAT", "");
    };
    scene.Run("JOHN SMITH ", kAllEvents);

    Strings expected;
    for (const char* status :
         {"Loss of carrier detected for last user", "Last caller was a new user",
          "Last caller uploaded file(s)", "Incorrect password attemp"})
        expected.insert(expected.end(),
                        {status, "Searching for JOHN SMITH", "User found!", "User found!",
                         "Sending ANSI message", "Sending Ascii message"});
    EXPECT_EQ(StatusMessages(), expected);
    EXPECT_EQ(scene.board.Read("BBS/DISPLAY/3.BBS"),
              Delivery("ZEPHRDRP\r\n") + Delivery("ZEPHRNEW\r\n") + Delivery("ZEPHRUPL\r\n") +
                  Delivery("ZEPHRPWD\r\n"));
}

TEST(WriteNotices, StampHasTwoDigitsForAllButTheYear) {
    const struct {
        const char* clock;
        const char* when;
    } cases[] = {
        {"1995-03-03 09:05", "03/03/1995 at 09:05"},
        {"1995-03-03 00:00", "03/03/1995 at 00:00"},
        {"2024-12-31 23:59", "31/12/2024 at 23:59"},
        {"1996-10-01 12:30", "01/10/1996 at 12:30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        Scene scene;
        setenv("ZEPHR_TEST_CLOCK", c.clock, 1);
        scene.Run("ANN LEE ", "ANN LEE logged off at 03-03-95 20:47 NU0DL0UL0DR1ME0CH0PA0");
        EXPECT_EQ(scene.Ascii(), AsciiBlock(AsciiSentence("ANN LEE", "dropped carrier", c.when)));
        EXPECT_EQ(scene.Ansi(), AnsiBlock(AnsiSentence("ANN LEE", "dropped carrier", c.when)));
    }
}

// The name loses its last character and nothing else. Emptied, it leaves
// the ASCII sentence starting with the blank of the words, the ANSI one
// with ESC "[32;1m " right before them, and it is not looked up.
TEST(WriteNotices, PrintsTheNameShortenedByItsLastCharacter) {
    const struct {
        const char* given;
        const char* printed;
        Strings statuses;
    } cases[] = {
        {"X", "", {"Loss of carrier detected for last user"}},
        {"", "", {"Loss of carrier detected for last user"}},
        {"  ann  Lee  ",
         "  ann  Lee ",
         {"Loss of carrier detected for last user", "Searching for   ann  Lee "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.given + "'");
        Scene scene;
        scene.Run(c.given, "logged off at 03-03-95 20:47 NU0DL0UL0DR1ME0CH0PA0", "YNNN");
        EXPECT_EQ(scene.shortened, c.printed);
        EXPECT_EQ(scene.Ascii(), AsciiBlock(AsciiSentence(c.printed, "dropped carrier", kWhen)));
        EXPECT_EQ(scene.Ansi(), AnsiBlock(AnsiSentence(c.printed, "dropped carrier", kWhen)));
        EXPECT_EQ(StatusMessages(), c.statuses);
    }
}

// Both files are opened all the same: the missing one is created empty,
// the existing one gets nothing; and nothing is shown.
TEST(WriteNotices, AddsNothingWhenNoSwitchMeetsItsCode) {
    const struct {
        const char* what;
        const char* flags;
        std::string offLine;
    } cases[] = {
        {"every switch off", "NNNN", kAllEvents},
        {"no code set", "YYYY", "JOHN SMITH logged off at 03-03-95 21:04 NU0DL1UL0DR0ME1CH1PA0"},
        {"no caller", "YYYY", ""},
        {"codes in lower case", "YYYY", "dr1 nu1 ul1 pa1 logged off"},
        {"only the carrier switch, DR0", "YNNN",
         "JOHN SMITH logged off at 03-03-95 21:04 NU1DL0UL1DR0ME0CH0PA1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.board.Write("NOTICE.BBS", "old notice\r\n");
        scene.Run("JOHN SMITH ", c.offLine, c.flags);
        EXPECT_EQ(scene.Ansi(), "");
        EXPECT_EQ(scene.Ascii(), "old notice\r\n");
        EXPECT_EQ(StatusMessages(), Strings{});
    }
}

// A plain search of the whole line, not of its suffix alone.
TEST(WriteNotices, FindsTheCodeAnywhereInTheLine) {
    Scene scene;
    scene.Run("PA1 ", "PA1 logged off at 03-03-95 21:04 NU0DL0UL0DR0ME0CH0PA0", "NNNY");
    EXPECT_EQ(scene.Ascii(), AsciiBlock(AsciiSentence("PA1", "entered bad password", kWhen)));
}

// Earlier notices stay; a closing Ctrl-Z gives way to the new block.
TEST(WriteNotices, AppendsAfterEarlierNotices) {
    Scene scene;
    scene.board.Write("NOTICE.ANS", "earlier\r\n");
    scene.board.Write("NOTICE.BBS", std::string("earlier\r\n") + "\x1A");
    scene.Run("JOHN SMITH ", kAllEvents, "YNNN");
    EXPECT_EQ(scene.Ansi(),
              "earlier\r\n" + AnsiBlock(AnsiSentence("JOHN SMITH", "dropped carrier", kWhen)));
    EXPECT_EQ(scene.Ascii(),
              "earlier\r\n" + AsciiBlock(AsciiSentence("JOHN SMITH", "dropped carrier", kWhen)));
}

}  // namespace
}  // namespace zephr::test

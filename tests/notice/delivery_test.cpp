// The user file lookup and the delivery of a template to the caller's
// personal display files, in this process on real files.
#include "notice/delivery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/notice/blocks.h"
#include "tests/notice/scene.h"
#include "tests/notice/status_log.h"

namespace zephr::test {
namespace {

using Strings = std::vector<std::string>;

const std::string kMissing = "<missing>";  // what Board::Read gives for an absent file

std::string Records(const Strings& nameAreas) {
    std::string bytes;
    for (const std::string& area : nameAreas) bytes += Record(area);
    return bytes;
}

// Eleven others, then ANN LEE as record 12.
std::string AnnLeeTwelfth() {
    Strings names;
    for (int i = 1; i <= 11; ++i) names.push_back("USER " + std::to_string(i));
    names.push_back("ANN LEE");
    return Records(names);
}

std::vector<std::string> DisplayFiles(const Board& board) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(board.Path("BBS/DISPLAY")))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(FindUserNumber, TakesTheLastRecordWhoseNameAreaHoldsTheName) {
    const struct {
        const char* what;
        std::string users;
        std::string name;
        const char* number;  // empty: no match
        int found;           // times "User found!" is shown
    } cases[] = {
        {"the only match", Records({"SYSOP", "JOHN SMITH", "ANN LEE"}), "ANN LEE", "3", 1},
        {"the later of two", Records({"JOHN SMITH", "SYSOP", "JOHN SMITH", "ANN LEE"}),
         "JOHN SMITH", "3", 2},
        {"inside a longer name", Records({"SYSOP", "JOHN SMITHSON"}), "JOHN SMITH", "2", 1},
        {"other case", Records({"JOHN SMITH"}), "john smith", "", 0},
        {"after other bytes", Records({"#0042 ANN LEE"}), "ANN LEE", "1", 1},
        {"ending at byte 30", Records({std::string(24, '.') + "ANN LEE"}), "ANN LEE", "1", 1},
        {"reaching byte 31", Records({std::string(25, '.') + "ANN LEE"}), "ANN LEE", "", 0},
        {"longer than the area", Records({std::string(32, 'A')}), std::string(32, 'A'), "", 0},
        {"in a short last piece", Records({"SYSOP"}) + "ANN LEE", "ANN LEE", "2", 1},
        {"after 13 and 26 in the area",
         Record("\r\n\x1A"
                "ANN LEE"),
         "ANN LEE", "1", 1},
        {"after a record full of 13 and 26",
         std::string(128, '\r') + std::string(128, '\x1A') + Record("ANN LEE"), "ANN LEE", "2", 1},
        {"as record 12", AnnLeeTwelfth(), "ANN LEE", "12", 1},
        {"in an empty file", "", "ANN LEE", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.board.Write("BBS/MWORK/USERS.DAT", c.users);
        const UserRecords found = FindUserNumber(scene.settings.BbsDir, Text(c.name));
        EXPECT_EQ(found.matches, c.found);
        EXPECT_EQ(Str(found.number), c.number);
        Strings statuses = {"Searching for " + c.name};
        statuses.insert(statuses.end(), c.found, "User found!");
        EXPECT_EQ(StatusMessages(), statuses);
    }
}

TEST(FindUserNumber, ReadsAReadOnlyUserFile) {
    Scene scene;
    scene.board.Write("BBS/MWORK/USERS.DAT", Records({"SYSOP", "ANN LEE"}));
    chmod(scene.board.Path("BBS/MWORK/USERS.DAT").c_str(), 0444);
    const UserRecords found = FindUserNumber(scene.settings.BbsDir, "ANN LEE");
    EXPECT_EQ(found.matches, 1);
    EXPECT_EQ(Str(found.number), "2");
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// ANN LEE is record 12; one delivery of ZEPHRDRP. A template whose first
// line end is a lone LF is delivered with CR LF line ends.
TEST(DeliverPersonalDisplay, AppendsTheMacroLinesAndTheTemplateUpToItsEndMark) {
    const struct {
        const char* what;
        std::string templateBytes;
        std::string before;  // of the personal file, or kMissing
        std::string after;
    } cases[] = {
        {"a whole template", "Thanks!\r\n", kMissing, "@CLS@\r\n@BREAKOFF@\r\nThanks!\r\n"},
        {"a byte 26 inside", std::string("Thanks!\r\n") + "\x1A" + "not this\r\n", kMissing,
         "@CLS@\r\n@BREAKOFF@\r\nThanks!\r\n"},
        {"an empty template", "", kMissing, "@CLS@\r\n@BREAKOFF@\r\n"},
        {"a byte 26 first", std::string("\x1A") + "Thanks!\r\n", kMissing,
         "@CLS@\r\n@BREAKOFF@\r\n"},
        {"any other byte", std::string("\x1B[1;31mA\rB\nC\0D\xFF\xDB", 16), kMissing,
         "@CLS@\r\n@BREAKOFF@\r\n" + std::string("\x1B[1;31mA\rB\nC\0D\xFF\xDB", 16)},
        {"LF line ends", "Thanks!\nBye.\n", kMissing, "@CLS@\r\n@BREAKOFF@\r\nThanks!\r\nBye.\r\n"},
        {"LF first, then CR LF, CR and empty lines", "A\nB\r\nC\rD\n\nE", kMissing,
         "@CLS@\r\n@BREAKOFF@\r\nA\r\nB\r\nC\r\nD\r\n\r\nE"},
        {"LF line ends up to a byte 26", std::string("A\nB\n") + "\x1A" + "C\n", kMissing,
         "@CLS@\r\n@BREAKOFF@\r\nA\r\nB\r\n"},
        {"LF first, then CR LF lines over many buffers", "A\n" + Repeated("x\r\n", 20000), kMissing,
         "@CLS@\r\n@BREAKOFF@\r\nA\r\n" + Repeated("x\r\n", 20000)},
        {"a first line longer than a buffer, then LF", std::string(70000, 'L') + "\nB\n", kMissing,
         "@CLS@\r\n@BREAKOFF@\r\n" + std::string(70000, 'L') + "\r\nB\r\n"},
        {"an earlier message", "Thanks!\r\n", "Hello.\r\n",
         "Hello.\r\n@CLS@\r\n@BREAKOFF@\r\nThanks!\r\n"},
        {"a closing byte 26", "Thanks!\r\n", std::string("Hello.\r\n") + "\x1A",
         "Hello.\r\n@CLS@\r\n@BREAKOFF@\r\nThanks!\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        scene.board.Write("BBS/MWORK/USERS.DAT", AnnLeeTwelfth());
        scene.board.Write("ZEPHRDRP.ANS", "\x1B[33m" + c.templateBytes);
        scene.board.Write("ZEPHRDRP.BBS", c.templateBytes);
        if (c.before != kMissing) scene.board.Write("BBS/DISPLAY/12.BBS", c.before);
        if (c.before != kMissing) scene.board.Write("BBS/DISPLAY/12.ANS", c.before);
        DeliverPersonalDisplay(scene.settings.BbsDir, "ANN LEE", "ZEPHRDRP");
        EXPECT_EQ(scene.board.Read("BBS/DISPLAY/12.BBS"), c.after);
        std::string ansiAfter = c.after;
        ansiAfter.insert(ansiAfter.find("@BREAKOFF@\r\n") + 12, "\x1B[33m");
        EXPECT_EQ(scene.board.Read("BBS/DISPLAY/12.ANS"), ansiAfter);
        EXPECT_EQ(DisplayFiles(scene.board).size(), 2u);
        EXPECT_EQ(StatusMessages(), (Strings{"Searching for ANN LEE", "User found!",
                                             "Sending ANSI message", "Sending Ascii message"}));
    }
}

// Nothing is added after the template, so the next block starts on its last line.
TEST(DeliverPersonalDisplay, StartsTheNextBlockOnALastLineWithoutItsEnd) {
    Scene scene;
    scene.board.Write("BBS/MWORK/USERS.DAT", AnnLeeTwelfth());
    scene.board.Write("ZEPHRUPL.ANS", "\x1B[32mBye");
    scene.board.Write("ZEPHRUPL.BBS", "Bye");
    DeliverPersonalDisplay(scene.settings.BbsDir, "ANN LEE", "ZEPHRUPL");
    DeliverPersonalDisplay(scene.settings.BbsDir, "ANN LEE", "ZEPHRUPL");
    EXPECT_EQ(scene.board.Read("BBS/DISPLAY/12.BBS"),
              "@CLS@\r\n@BREAKOFF@\r\nBye@CLS@\r\n@BREAKOFF@\r\nBye");
    EXPECT_EQ(scene.board.Read("BBS/DISPLAY/12.ANS"),
              "@CLS@\r\n@BREAKOFF@\r\n\x1B[32mBye@CLS@\r\n@BREAKOFF@\r\n\x1B[32mBye");
}

// A caller without a record has no personal files: none is made or
// touched, not even those of the number an earlier lookup found, and the
// templates are not needed.
TEST(DeliverPersonalDisplay, SkipsACallerNoRecordHolds) {
    Scene scene;
    scene.board.Write("BBS/MWORK/USERS.DAT", AnnLeeTwelfth());
    EXPECT_EQ(Str(FindUserNumber(scene.settings.BbsDir, "ANN LEE").number), "12");
    StatusMessages().clear();
    DeliverPersonalDisplay(scene.settings.BbsDir, "NOBODY", "ZEPHRDRP");
    EXPECT_EQ(DisplayFiles(scene.board), Strings{});
    EXPECT_EQ(StatusMessages(), Strings{"Searching for NOBODY"});
}

// An empty name is in every name area: it is not looked up at all, so a
// missing user file does not stop the run (in a child, should it do so).
TEST(DeliverPersonalDisplay, SkipsAnEmptyNameBeforeOpeningTheUserFile) {
    Scene scene;
    std::filesystem::remove(scene.board.Path("BBS/MWORK/USERS.DAT"));
    ChildResult child = RunInChild([&] {
        DeliverPersonalDisplay(scene.settings.BbsDir, "", "ZEPHRDRP");
        return StatusMessages().empty() ? 0 : 1;
    });
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_EQ(DisplayFiles(scene.board), Strings{});
}

}  // namespace
}  // namespace zephr::test

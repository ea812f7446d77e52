// Whole runs from a callers log to the two bulletins: the selection file
// and both bulletins compared byte for byte with expected files.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/board.h"

namespace zephr::test {
namespace {

std::string Fixture(const std::string& board, const std::string& file) {
    return ReadFileBytes(std::string(ZEPHR_FIXTURES) + "/bulletins/" + board + "/" + file);
}

// Runs a board whose callers log and expected files are kept under name.
void ExpectGoldenRun(const std::string& name) {
    SCOPED_TRACE(name);
    Board board;
    board.Standard(Fixture(name, "CALLERS.LOG"));
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(board.Exists("TEMP1.ZPH"));
    EXPECT_EQ(board.Read("TEMP2.ZPH"), Fixture(name, "TEMP2.ZPH"));
    EXPECT_EQ(Cp437ToUtf8(board.Read("LAST.BBS")), Cp437ToUtf8(Fixture(name, "LAST.BBS")));
    EXPECT_EQ(Cp437ToUtf8(board.Read("LAST.ANS")), Cp437ToUtf8(Fixture(name, "LAST.ANS")));
}

// Fewer than 15 callers and every irregular call: a log beginning in the
// middle of a call, a second logged-off line, a call without one joined
// with the next, a separator with no call after it, and a log ending
// inside a call.
TEST(BulletinRun, ShowsAFewCallersOfAnIrregularLog) {
    ExpectGoldenRun("few");
}

// More than 15 callers: the oldest are skipped, the excluded caller is left
// out, a long name widens its row.
TEST(BulletinRun, ShowsTheLastFifteenOfManyCallers) {
    ExpectGoldenRun("many");
}

TEST(BulletinRun, ShowsEveryoneWhenNobodyIsExcluded) {
    Board board;
    board.Standard(Fixture("few", "CALLERS.LOG"), "");
    ASSERT_EQ(board.Run().status, 0);
    std::string selection = board.Read("TEMP2.ZPH");
    EXPECT_EQ(selection.find("SYSOP logged on at 03-01-95 08:00"), 0u);
    EXPECT_NE(selection.find("\r\nSYSOPS logged on at 03-01-95 11:00"), std::string::npos);
    EXPECT_NE(board.Read("LAST.BBS").find("SYSOPS "), std::string::npos);
}

// 16,400 calls: twice the count less 30 is beyond 16 bits, and the last 15
// are still the ones shown.
TEST(BulletinRun, ShowsTheLastFifteenOfAVeryLongLog) {
    const int calls = 16400;
    std::string log;
    for (int i = 1; i <= calls; ++i) {
        std::string name = "CALLER " + std::to_string(i);
        log += std::string(40, '*') + "\r\n" + name +
               " logged on at 03-01-95 10:00 at 2400 baud\r\n" +
               (i == calls ? "  Upload: LAST.ZIP\r\n" : "") + name +
               " logged off at 03-01-95 10:30\r\n";
    }
    Board board;
    board.Standard(log);
    ASSERT_EQ(board.Run().status, 0);
    std::string bulletin = board.Read("LAST.BBS");
    const std::string v = "\xB3";
    EXPECT_NE(bulletin.find(v + " 15 " + v + " CALLER 16386 "), std::string::npos);
    EXPECT_NE(
        bulletin.find(v + " 01 " + v + " CALLER 16400 " + std::string(17, ' ') + v + " 10:00 " + v +
                      " 10:30 " + v + "   2400 " + v + " " + v + " " + v + "\xFE" + v),
        std::string::npos);
    EXPECT_EQ(bulletin.find("CALLER 16385 "), std::string::npos);
}

}  // namespace
}  // namespace zephr::test

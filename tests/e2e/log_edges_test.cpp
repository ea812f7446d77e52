// Whole runs on callers logs whose last call stands where the log scan
// changes its way: at the end of the log's first read or of a buffer, in
// fewer bytes than it compares at once.
#include <gtest/gtest.h>

#include <string>

#include "tests/notice/blocks.h"
#include "tests/support/board.h"

namespace zephr::test {
namespace {

const std::string kWhen = "03/03/1995 at 21:05";  // the clock of Board::Run

// A call of B whose "Upload" stands in column 1 at byte `padding` of the
// log, the log ending right after it with "B logged off": lines of other
// callers, then B's logged-on line, then lines of B's call that hold no event.
std::string LogEndingInAnUpload(size_t padding) {
    std::string log;
    for (int i = 0; log.size() + 2000 < padding; ++i)
        log += LoggedCall("CALLER " + std::to_string(i), "10:00", "10:30");
    log += std::string(40, '*') + "\r\nB logged on at 03-03-95 21:00 at 2400 baud\r\n";
    while (log.size() + 2 * 72 <= padding)
        log += "  Read messages in area " + std::string(45, '.') + "\r\n";
    log += std::string(padding - log.size() - 2, '.') + "\r\n";
    return log + "Upload\r\nB logged off\r\n";
}

TEST(LogEdges, AnUploadInTheLogsLastBytesWritesItsNotice) {
    // Around the first read of a large buffer ending in the middle of the
    // log, and around its end.
    const size_t paddings[] = {65'510,       65'509,      65'511,      131'072 - 30,
                               131'072 - 22, 131'072 - 8, 131'072 - 1, 131'072};
    for (size_t padding : paddings) {
        SCOPED_TRACE(padding);
        Board board;
        std::string log = LogEndingInAnUpload(padding);
        ASSERT_EQ(log.find("Upload\r\n"), padding);
        board.Standard(log, "SYSOP", "YYYY");
        board.Write("BBS/MWORK/USERS.DAT", "");
        RunResult run = board.Run();
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(board.Read("NOTICE.BBS"),
                  AsciiBlock(AsciiSentence("B", "uploaded file(s)", kWhen)));
    }
}

}  // namespace
}  // namespace zephr::test

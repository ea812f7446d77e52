// The DOS build in DOSBox: what the text screen really shows after a run
// (video memory, read by SNAP.EXE) is what the console model holds, cell by
// cell with its attribute, and the cursor stands where the model has it.
// Elsewhere there is no DOS screen to read.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/board.h"

namespace zephr::test {
namespace {

std::string Fixture(const std::string& path) {
    return ReadFileBytes(std::string(ZEPHR_FIXTURES) + "/" + path);
}

// Line `index` (0 the head) of a dump.
std::string DumpLine(const std::string& dump, int index) {
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i) {
        start = dump.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos || start >= dump.size()) return "<none>";
    return dump.substr(start, dump.find('\n', start) - start);
}

// "cursor C R" of either dump; the model's head goes on with its colours.
std::string Cursor(const std::string& dump) {
    std::string head = DumpLine(dump, 0);
    return head.substr(0, head.find(" colours"));
}

struct ScreenCase {
    const char* what;
    std::function<void(const Board&)> setUp;
    int startRow;
    int status;
    int messageRow;  // where "Zephrandolin" or a halt line must stand, 0 for no check
    const char* message;
};

std::vector<ScreenCase> Cases() {
    return {
        {"a whole run: box, banner, checklist, final line",
         [](const Board& b) { b.Standard(Fixture("bulletins/few/CALLERS.LOG")); }, 1, 0, 11,
         "Zephrandolin Finished..."},
        // The blinking mark of the selection row is bit 7 of its attribute.
        {"a stop with the selection mark blinking",
         [](const Board& b) {
             b.Standard(Fixture("bulletins/few/CALLERS.LOG"));
             std::string config = b.Read("ZEPHR.CFG");
             config.replace(config.find("LAST.BBS"), 8, "NODIR\\LAST.BBS");
             b.Write("ZEPHR.CFG", config);
         },
         1, 3, 5, "Zephrandolin v2.1 by Quelbrant"},
        // Started on the last row: the halt scrolls the screen twice.
        {"ZEPHR.CFG missing, started on row 25", [](const Board&) {}, 25, 3, 24,
         "ZEPHR.CFG not found... Zephrandolin v2.1 HALTED"},
        {"callers log missing, started on row 12",
         [](const Board& b) {
             b.Standard("");
             std::remove(b.Path("BBS/MWORK/CALLERS.LOG").c_str());
         },
         12, 4, 13, "BBS\\MWORK\\CALLERS.LOG not found... Zephrandolin v2.1 HALTED"},
    };
}

TEST(DosScreen, VideoMemoryShowsTheConsoleModel) {
    if (!UnderDosBox()) GTEST_SKIP() << "reads the DOS text screen: only in DOSBox";
    for (const ScreenCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        Board board;
        c.setUp(board);
        std::string videoPath = board.Dir() + ".video";
        RunResult run = board.Run(
            {"ZEPHR_DOS_VIDEO=" + videoPath, "ZEPHR_DOS_START_ROW=" + std::to_string(c.startRow)});
        std::string video = ReadFileBytes(videoPath);
        std::remove(videoPath.c_str());
        EXPECT_EQ(run.status, c.status) << run.output;
        ASSERT_NE(video, "<missing>");
        EXPECT_EQ(Cursor(video), Cursor(run.screen));
        for (int line = 1; line <= 50; ++line)
            EXPECT_EQ(Cp437ToUtf8(DumpLine(video, line)), Cp437ToUtf8(DumpLine(run.screen, line)))
                << (line <= 25 ? "glyphs of row " : "attributes of row ") << (line - 1) % 25 + 1;
        std::string expected = c.message;
        EXPECT_EQ(ScreenRow(run.screen, c.messageRow).substr(0, expected.size()), expected);
    }
}

}  // namespace
}  // namespace zephr::test

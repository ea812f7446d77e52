// zephr.exe in wine started without a standard handle: the run goes on
// as far as it would, a stop message with no standard output to go to
// lands nowhere (in no file of the board either) and the status is the
// stop's. Windows has no descriptor numbers for a file to take over.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/board.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(ZEPHR_FIXTURES) + "/notices/three-events/before";

bool UnderWine() {
    const char* runner = getenv("ZEPHR_TEST_RUNNER");
    return runner != nullptr && std::string(runner).ends_with("wine");
}

// Line `number` (from 1) of ZEPHR.CFG made empty.
void EmptyConfigLine(const Board& board, int number) {
    std::string config = board.Read("ZEPHR.CFG");
    size_t start = 0;
    for (int i = 1; i < number; ++i) start = config.find("\r\n", start) + 2;
    config.erase(start, config.find("\r\n", start) - start);
    board.Write("ZEPHR.CFG", config);
}

struct HandleCase {
    const char* what;
    int closed;  // the descriptor closed before wine starts
    std::function<void(const Board&)> setUp;
    int status;
    bool asWithTheHandle;  // writes what a run with every handle there writes
};

TEST(WindowsHandles, AMissingStandardHandleEndsTheRunAsItsStopSays) {
    if (!UnderWine()) GTEST_SKIP() << "standard handles of zephr.exe: only in wine";
    const HandleCase cases[] = {
        {"no standard output, the user file missing", 1,
         [](const Board& b) { fs::remove(b.Path("BBS/MWORK/USERS.DAT")); }, 2, true},
        // The first handing over of the bulletin's bytes finds no handle.
        {"no standard output, the ASCII bulletin sent there", 1,
         [](const Board& b) { EmptyConfigLine(b, 4); }, 6, false},
        {"no standard input", 0, [](const Board&) {}, 0, true},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.what);
        Board reference;
        fs::copy(kFixture, reference.Dir(), fs::copy_options::recursive);
        c.setUp(reference);
        (void)reference.Run();

        Board board;
        fs::copy(kFixture, board.Dir(), fs::copy_options::recursive);
        c.setUp(board);
        RunHooks hooks;
        hooks.inChild = [closed = c.closed] { close(closed); };
        RunResult run = board.RunWith(hooks);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_EQ(run.output, "");
        if (c.asWithTheHandle) {
            EXPECT_EQ(FileTree(board.Dir()), FileTree(reference.Dir()));
        }
        for (const auto& [path, bytes] : FileTree(board.Dir()))
            EXPECT_EQ(bytes.find("Runtime error"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace zephr::test

// A user break at random moments of a long run: the run ends with status
// 255 (or 0 when it finished first), and every file holds a prefix of what
// a whole run writes, the files before the one in work complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/held_step.h"

namespace zephr::test {
namespace {

// Copies of the sample log: some twenty-five MiB, long enough to be broken into.
constexpr int kCopies = 9000;

std::string Golden(const std::string& name) {
    return ReadFileBytes(std::string(ZEPHR_FIXTURES) + "/faults/" + name);
}

std::string Repeat(const std::string& text, int times) {
    std::string all;
    all.reserve(text.size() * times);
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// The files in the order the run writes them; the files of one stage are
// written side by side. TEMP1.ZPH is erased once the selection is made.
struct Output {
    std::string path;
    std::string whole;
    std::string alsoComplete;  // another finished form (the ANSI bulletin not yet closed)
};
using Stage = std::vector<Output>;

// No notice is switched on: the notice files are created and stay empty.
std::vector<Stage> Stages() {
    std::string ansi = Golden("LAST.ANS");
    return {
        {{"TEMP1.ZPH", Repeat(Golden("TEMP1.ZPH"), kCopies), ""}},
        {{"TEMP2.ZPH", Repeat(Golden("TEMP2.ZPH"), kCopies), ""}},
        {{"LAST.BBS", Golden("LAST.BBS"), ""},
         {"LAST.ANS", ansi, ansi.substr(0, ansi.size() - 10)}},
        {{"NOTICE.ANS", "", ""}, {"NOTICE.BBS", "", ""}},
    };
}

bool IsPrefix(const std::string& part, const std::string& whole) {
    return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

bool Complete(const Output& o, const std::string& seen) {
    return seen == o.whole || (!o.alsoComplete.empty() && seen == o.alsoComplete);
}

void SetUpBoard(const Board& board) {
    board.Write("ZEPHR.CFG", ConfigText({"Fault Board", "SYSOP", "0", "LAST.BBS", "LAST.ANS", "BBS",
                                         "N", "N", "N", "N", "NOTICE.ANS", "NOTICE.BBS"}));
    board.Write("BBS/MWORK/CALLERS.LOG", Repeat(Golden("CALLERS.LOG"), kCopies));
    board.MakeDir("BBS/DISPLAY");
}

void RemoveOutputs(const Board& board, const std::vector<Stage>& stages) {
    for (const Stage& stage : stages)
        for (const Output& o : stage) std::filesystem::remove(board.Path(o.path));
}

// Each file a prefix of its whole form; once a stage has begun, every file
// of the stages before it complete (or, for TEMP1.ZPH, already erased).
void ExpectPrefixes(const Board& board, const std::vector<Stage>& stages) {
    bool laterStageBegun = false;
    for (size_t s = stages.size(); s-- > 0;) {
        bool begun = false;
        for (const Output& o : stages[s]) {
            std::string seen = board.Read(o.path);
            if (seen == kMissing) {
                EXPECT_FALSE(laterStageBegun && s > 0)
                    << o.path << " missing after a later stage began";
                continue;
            }
            begun = true;
            EXPECT_TRUE(IsPrefix(seen, o.whole))
                << o.path << ": " << seen.size() << " bytes, not a prefix of the whole run's";
            if (laterStageBegun) {
                EXPECT_TRUE(Complete(o, seen)) << o.path << " incomplete";
            }
        }
        laterStageBegun = laterStageBegun || begun;
    }
}

void SleepMicroseconds(long us) {
    timespec pause{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&pause, nullptr);
}

TEST(UserBreak, LeavesEveryFileWithWhatTheRunHadWritten) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals";
    Board board;
    SetUpBoard(board);
    const std::vector<Stage> stages = Stages();

    // One whole run: its outputs, and how long a run lasts on this machine.
    auto start = std::chrono::steady_clock::now();
    RunResult whole = board.Run();
    long wholeUs = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now() - start)
                       .count();
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(board.Read("TEMP1.ZPH"), kMissing);
    for (size_t s = 1; s < stages.size(); ++s)
        for (const Output& o : stages[s]) EXPECT_EQ(board.Read(o.path), o.whole) << o.path;

    // Some seconds of breaks in all, however fast the build is.
    int runs = std::clamp(static_cast<int>(3000000 / std::max(wholeUs, 1L)), 5, 12);
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(2000, wholeUs + wholeUs / 10);
    int broken = 0;
    for (int i = 0; i < runs; ++i) {
        RemoveOutputs(board, stages);
        long delay = moment(random);
        SCOPED_TRACE("break after " + std::to_string(delay) + " us");
        RunHooks hooks;
        hooks.started = [delay](int pid) {
            SleepMicroseconds(delay);
            kill(pid, SIGINT);
        };
        RunResult run = board.RunWith(hooks);
        EXPECT_EQ(run.output, "");
        if (run.status == 0) {
            for (size_t s = 1; s < stages.size(); ++s)
                for (const Output& o : stages[s]) EXPECT_EQ(board.Read(o.path), o.whole) << o.path;
            continue;
        }
        if (run.status == 128 + SIGINT) {  // broken before the program took charge of breaks
            ExpectPrefixes(board, stages);
            continue;
        }
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.screen.find("^C"), std::string::npos);
        ExpectPrefixes(board, stages);
        ++broken;
    }
    printf("[ breaks ] %d of %d runs broken; a whole run takes %ld us\n", broken, runs, wholeUs);
}

// The first lines of a text, each with its CR LF.
std::string FirstLines(const std::string& text, int lines) {
    size_t end = 0;
    for (int i = 0; i < lines; ++i) end = text.find("\r\n", end) + 2;
    return text.substr(0, end);
}

// The process has ended and waits to be reaped.
bool Ended(int pid) {
    std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close, 3, ") Z") == 0;
}

// A break while an opening waits is a break like any other: status 255, not
// an error of the opening. The run is held before the user file by the
// test's pipe, which nobody writes, so the lookup for the dropped carrier of
// the last caller waits in that opening until the break comes.
TEST(UserBreak, WhileAnOpeningWaitsEndsTheRunWith255) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals and pipes";
    Board board;
    board.Write("ZEPHR.CFG", ConfigText({"Fault Board", "SYSOP", "0", "LAST.BBS", "LAST.ANS", "BBS",
                                         "Y", "N", "N", "N", "NOTICE.ANS", "NOTICE.BBS"}));
    board.Write("BBS/MWORK/CALLERS.LOG", Golden("CALLERS.LOG"));
    board.MakeDir("BBS/DISPLAY");
    board.Write("BBS/MWORK/USERS.DAT", "");
    const HeldStep held(board, kHoldAtUserFile);
    ASSERT_TRUE(held.Made());
    const std::string users = held.Pipe();
    RunHooks hooks;
    hooks.started = [users](int pid) {
        SleepMicroseconds(300000);  // the run waits in the opening by now
        kill(pid, SIGINT);
        // Should the run still wait, a writer lets it go on: it then ends
        // with 0 instead of hanging the test.
        for (int i = 0; i < 100 && !Ended(pid); ++i) SleepMicroseconds(10000);
        int writer = open(users.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    };
    RunResult run = board.RunWith(hooks);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.screen.find("^C"), std::string::npos);
    // Everything before the lookup is on disk: the bulletins whole (the ANSI
    // one with its colour reset) and the notice of the dropped carrier.
    EXPECT_EQ(board.Read("TEMP2.ZPH"), Golden("TEMP2.ZPH"));
    EXPECT_EQ(board.Read("LAST.BBS"), Golden("LAST.BBS"));
    EXPECT_EQ(board.Read("LAST.ANS"), Golden("LAST.ANS"));
    EXPECT_EQ(board.Read("NOTICE.ANS"), FirstLines(Golden("NOTICE.ANS"), 5));
    EXPECT_EQ(board.Read("NOTICE.BBS"), FirstLines(Golden("NOTICE.BBS"), 5));
    EXPECT_TRUE(std::filesystem::is_empty(board.Path("BBS/DISPLAY")));
}

}  // namespace
}  // namespace zephr::test

// Runs that go on from the checkpoint against full reads: one board lives
// through many steps (calls appended, half-written calls finished, the log
// rotated, cut, edited or swapped, the work files and the checkpoint
// deleted or garbled, ZEPHR.CFG changed, a run that stops half-way), and
// after every step each of its files is what a full read of a copy of the
// board as it stood before the step leaves, byte for byte.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(ZEPHR_FIXTURES) + "/../../examples/board";
const std::string kLog = "BBS/MWORK/CALLERS.LOG";

// Callers with a record in the sample board's user file, the sysop among them.
const char* const kNames[] = {"SYSOP",      "JOHN SMITH",  "MARY JONES", "BOB WILSON",
                              "ANN LEE",    "CAROL ADAMS", "TOM BAKER",  "HELEN KING",
                              "NANCY HALL", "PETER NOVAK"};
const char* const kEvents[] = {
    "NEW USER",           "Download: QMODEM45.ZIP",       "Upload: NEWS.ZIP",
    "Loss of carrier",    "Entered message #12",          "Chat started",
    "Incorrect password", "Read messages in conference 1"};

using Random = std::mt19937;

int Pick(Random& random, int below) {
    return static_cast<int>(random() % static_cast<unsigned>(below));
}

std::string TwoDigits(int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

// One call as boards write them, now and then an awkward one: no
// logged-off line, a logged-off line alone, a line longer than 255 bytes,
// a byte 26 typed into a line.
std::string RandomCall(Random& random) {
    const std::string name = kNames[Pick(random, static_cast<int>(std::size(kNames)))];
    const std::string on = TwoDigits(Pick(random, 24)) + ":" + TwoDigits(Pick(random, 60));
    std::vector<std::string> events;
    for (int i = Pick(random, 4); i > 0; --i)
        events.push_back(kEvents[Pick(random, static_cast<int>(std::size(kEvents)))]);
    std::string call = LoggedCall(name, on, on, events);
    switch (Pick(random, 12)) {
        case 0:  // the caller's logged-off line never came
            call.resize(call.rfind(name + " logged off"));
            break;
        case 1:
            call = name + " logged off at 03-03-95 " + on + "\r\n";
            break;
        case 2:
            call.insert(call.find("\r\n") + 2, "  " + std::string(300, 'x') + " Upload\r\n");
            break;
        case 3:
            call.insert(call.find(" logged on"), "\x1A");
            break;
        default:
            break;
    }
    return call;
}

std::string RandomCalls(Random& random, int count) {
    std::string calls;
    for (int i = 0; i < count; ++i) calls += RandomCall(random);
    return calls;
}

std::string LfEnds(const std::string& log) {
    std::string lf;
    for (size_t i = 0; i < log.size(); ++i)
        if (!(log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n')) lf += log[i];
    return lf;
}

std::string FullReadWord() {
    return UnderDosBox() ? "/F" : "--full";
}

// A step: what it does to a board, done alike to the board and its copy.
struct Step {
    std::string what;
    std::function<void(const Board&)> make;
};

void SetLine(const Board& board, int number, const std::string& text) {
    std::string config = board.Read("ZEPHR.CFG");
    size_t start = 0;
    for (int line = 1; line < number; ++line) start = config.find("\r\n", start) + 2;
    const size_t end = config.find("\r\n", start);
    board.Write("ZEPHR.CFG", config.replace(start, end - start, text));
}

// What the next step is, drawn at random; `pending` is the rest of a call
// written in half, for a later step to finish.
Step RandomStep(Random& random, const Board& board, bool lfLog, std::string& pending) {
    const std::string log = board.Read(kLog);
    auto ends = [lfLog](std::string text) { return lfLog ? LfEnds(text) : text; };
    auto append = [&](std::string bytes) {
        return [bytes](const Board& b) { b.Write(kLog, b.Read(kLog) + bytes); };
    };
    if (!pending.empty()) {
        std::string rest = pending;
        pending.clear();
        return {"the half-written call finished", append(rest)};
    }
    const int at = log.empty() ? 0 : Pick(random, static_cast<int>(log.size()));
    switch (Pick(random, 20)) {
        case 0: {
            std::string call = ends(RandomCall(random));
            const size_t half =
                1 + static_cast<size_t>(Pick(random, static_cast<int>(call.size()) - 1));
            pending = call.substr(half);
            return {"half a call written", append(call.substr(0, half))};
        }
        case 1:
            return {"the log rotated", [text = ends(RandomCalls(random, 1 + Pick(random, 20)))](
                                           const Board& b) { b.Write(kLog, text); }};
        case 2:
            return {"the log emptied", [](const Board& b) { b.Write(kLog, ""); }};
        case 3: {
            const size_t cut = static_cast<size_t>(Pick(random, 300));
            return {"the log's last bytes cut", [cut](const Board& b) {
                        std::string text = b.Read(kLog);
                        b.Write(kLog, text.substr(0, text.size() > cut ? text.size() - cut : 0));
                    }};
        }
        case 4:
            return {"bytes inserted in the log",
                    [at, bytes = ends(RandomCall(random))](const Board& b) {
                        std::string text = b.Read(kLog);
                        b.Write(kLog,
                                text.insert(static_cast<size_t>(at) < text.size() ? at : 0, bytes));
                    }};
        case 5:
            return {"bytes deleted in the log", [at](const Board& b) {
                        std::string text = b.Read(kLog);
                        if (static_cast<size_t>(at) < text.size()) text.erase(at, 40);
                        b.Write(kLog, text);
                    }};
        case 6: {
            // One letter's case turned in the first 4 KiB or in the 4 KiB
            // before the end: the same length, a window's check value changed.
            const bool head = Pick(random, 2) == 0;
            const int span = static_cast<int>(log.size() < 4096 ? log.size() : 4096);
            const size_t place = span == 0 ? 0
                                 : head    ? static_cast<size_t>(Pick(random, span))
                                        : log.size() - 1 - static_cast<size_t>(Pick(random, span));
            return {head ? "a letter changed in the log's first 4 KiB"
                         : "a letter changed in the log's last 4 KiB",
                    [place](const Board& b) {
                        std::string text = b.Read(kLog);
                        if (place < text.size() && isalpha(static_cast<unsigned char>(text[place])))
                            text[place] ^= 0x20;
                        b.Write(kLog, text);
                    }};
        }
        case 7: {
            const char* const excluded[] = {"SYSOP", "ANN LEE", "JOHN", "NOBODY"};
            return {"another excluded name", [name = std::string(excluded[Pick(random, 4)])](
                                                 const Board& b) { SetLine(b, 2, name); }};
        }
        case 8: {
            std::string text = ends(RandomCalls(random, 40));
            text.resize(log.size(), '\n');
            return {"another log of the same size",
                    [text](const Board& b) { b.Write(kLog, text); }};
        }
        case 9:
            return {"TEMP2.ZPH deleted", [](const Board& b) { fs::remove(b.Path("TEMP2.ZPH")); }};
        case 10:
            return {"TEMP2.ZPH changed", [](const Board& b) {
                        std::string text = b.Read("TEMP2.ZPH");
                        if (text != kMissing && !text.empty()) text[text.size() / 2] ^= 1;
                        if (text != kMissing) b.Write("TEMP2.ZPH", text);
                    }};
        case 11:
            return {"the checkpoint deleted",
                    [](const Board& b) { fs::remove(b.Path(kCheckpoint)); }};
        case 12:
            return {"the checkpoint garbled", [place = Pick(random, 448)](const Board& b) {
                        std::string text = b.Read(kCheckpoint);
                        if (text != kMissing && static_cast<size_t>(place) < text.size()) {
                            text[place] ^= 0x10;
                            b.Write(kCheckpoint, text);
                        }
                    }};
        case 13:
            // The ASCII bulletin in a missing folder: the run stops after
            // the selection file was written; the next step puts it back.
            pending.clear();
            return {"a run that stops half-way",
                    [](const Board& b) { SetLine(b, 4, "NOWHERE\\LAST.BBS"); }};
        case 14:
            return {"nothing new", [](const Board&) {}};
        default:
            return {"calls appended", append(ends(RandomCalls(random, Pick(random, 6))))};
    }
}

void CopyBoard(const Board& from, const Board& to) {
    fs::remove_all(to.Dir());
    fs::create_directories(to.Dir());
    fs::copy(from.Dir(), to.Dir(), fs::copy_options::recursive);
}

// One sequence from a random board; false when a step went wrong.
bool RunSequence(unsigned seed, int steps, int& resumed) {
    Random random(seed);
    Board board, copy;
    fs::copy(kSample, board.Dir(), fs::copy_options::recursive);
    board.MakeDir("BBS/DISPLAY");
    const bool lfLog = Pick(random, 4) == 0;
    std::string log = RandomCalls(random, 10 + Pick(random, 30));
    board.Write(kLog, lfLog ? LfEnds(log) : log);
    if (Pick(random, 2) == 0) SetLine(board, 13, "Y");  // each call reported once
    EXPECT_EQ(board.Run().status, 0);
    std::string pending;
    for (int i = 0; i < steps; ++i) {
        Step step = RandomStep(random, board, lfLog, pending);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", step " + std::to_string(i) + ": " +
                     step.what);
        CopyBoard(board, copy);
        step.make(board);
        step.make(copy);
        if (!UnderRunner())
            resumed += board.RunWithArguments({"--check"}).output.find("next run: ok, goes on") !=
                       std::string::npos;
        const RunResult resumedRun = board.Run();
        const RunResult full = copy.RunWithArguments({FullReadWord()});
        EXPECT_EQ(resumedRun.status, full.status) << resumedRun.output;
        EXPECT_EQ(resumedRun.output, full.output);
        ExpectSameFiles(FileTree(board.Dir()), FileTree(copy.Dir()));
        if (step.what == "a run that stops half-way") {
            EXPECT_NE(resumedRun.status, 0);
            EXPECT_FALSE(board.Exists(kCheckpoint)) << "a stopped run left a checkpoint";
            SetLine(board, 4, "LASTCALL.BBS");
        }
        if (::testing::Test::HasFailure()) return false;
    }
    return true;
}

// Natively many sequences; under wine and in DOSBox, where each run takes
// a while, a few.
TEST(Resume, EveryStepLeavesTheFilesOfAFullRead) {
    const int sequences = UnderRunner() ? 2 : 60;
    const int steps = UnderRunner() ? 10 : 25;
    int resumed = 0;
    for (int s = 0; s < sequences; ++s)
        if (!RunSequence(1000u + static_cast<unsigned>(s), steps, resumed)) break;
    // Many steps leave the checkpoint holding: the test is of runs that go on.
    if (!UnderRunner()) {
        EXPECT_GT(resumed, sequences * steps / 3);
    }
    printf("[ resume ] %d of %d runs went on from the checkpoint\n", resumed, sequences * steps);
}

// The next run after a full one reads only what came since, and --check
// says so; a full read is asked for, or follows from a change it names.
TEST(Resume, CheckTellsWhereTheNextRunGoesOn) {
    if (UnderDosBox()) GTEST_SKIP() << "the DOS build has no --check";
    Board board;
    fs::copy(kSample, board.Dir(), fs::copy_options::recursive);
    board.MakeDir("BBS/DISPLAY");
    auto nextRun = [&](const std::vector<std::string>& words) {
        std::vector<std::string> arguments = {"--check"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const std::string out = board.RunWithArguments(arguments).output;
        const size_t at = out.find("next run: ");
        if (at == std::string::npos) return out;
        std::string line = out.substr(at, out.find('\n', at) - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();  // Windows' line end
        return line;
    };
    const std::string before = board.Read(kLog);
    const std::string size = std::to_string(before.size());
    EXPECT_EQ(nextRun({}), "next run: ok, reads the whole callers log (" + size +
                               " bytes): there is no ZEPHRCHK.ZPH (no run has ended yet, or it "
                               "was deleted)");
    ASSERT_EQ(board.Run().status, 0);
    EXPECT_EQ(nextRun({}), "next run: ok, goes on at byte " + size + " of the callers log's " +
                               size + ", reads 0 new bytes");
    EXPECT_EQ(nextRun({"--full"}),
              "next run: ok, reads the whole callers log (" + size + " bytes): --full asks for it");
    const std::string call = LoggedCall("ANN LEE", "21:00", "21:04");
    board.Write(kLog, before + call);
    EXPECT_EQ(nextRun({}), "next run: ok, goes on at byte " + size + " of the callers log's " +
                               std::to_string(before.size() + call.size()) + ", reads " +
                               std::to_string(call.size()) + " new bytes");
    board.Write(kLog, call);
    EXPECT_EQ(nextRun({}), "next run: ok, reads the whole callers log (" +
                               std::to_string(call.size()) +
                               " bytes): the callers log is shorter than when the last run read "
                               "it (rotated or cut)");
}

// A run broken at any moment, resumed or full, leaves nothing the next
// run trusts wrongly: its files are those of a full read of the board as
// it stood before the broken run. No notice is switched on, so that the
// broken run's files are all rewritten by the next.
TEST(Resume, ABreakAtAnyMomentLeavesTheNextRunAFullReadsFiles) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals";
    Board board, copy;
    fs::copy(kSample, board.Dir(), fs::copy_options::recursive);
    board.MakeDir("BBS/DISPLAY");
    for (int line = 7; line <= 10; ++line) SetLine(board, line, "N");
    std::string log;
    Random random(7);
    while (log.size() < (8u << 20)) log += RandomCalls(random, 50);
    board.Write(kLog, log);
    ASSERT_EQ(board.Run().status, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(board.RunWithArguments({"--full"}).status, 0);
    const long fullUs = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    int broken = 0;
    for (int i = 0; i < 12; ++i) {
        CopyBoard(board, copy);
        const std::string call = RandomCalls(random, 1);
        for (const Board* b : {&board, &copy}) b->Write(kLog, b->Read(kLog) + call);
        // Half the runs read in full (a shorter log), half go on.
        if (i % 2 == 1)
            for (const Board* b : {&board, &copy}) b->Write(kLog, b->Read(kLog).substr(4096));
        const long delay = 500 + Pick(random, static_cast<int>(fullUs + fullUs / 4));
        SCOPED_TRACE("step " + std::to_string(i) + ", a break after " + std::to_string(delay) +
                     " us");
        RunHooks hooks;
        hooks.started = [delay](int pid) {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            kill(pid, SIGINT);
        };
        const RunResult run = board.RunWith(hooks);
        broken += run.status == 255;
        if (run.status != 0) {
            EXPECT_FALSE(board.Exists(kCheckpoint) &&
                         board.Read(kCheckpoint) != copy.Read(kCheckpoint))
                << "a broken run left a checkpoint of its own";
        }
        ASSERT_EQ(board.Run().status, 0);
        ASSERT_EQ(copy.RunWithArguments({"--full"}).status, 0);
        ExpectSameFiles(FileTree(board.Dir()), FileTree(copy.Dir()));
    }
    printf("[ resume ] %d of 12 runs broken; a full read takes %ld us\n", broken, fullUs);
}

// The blind spot shows which run went on: a letter changed in a call far
// from both windows stays as the checkpoint's run read it. A Linux node's
// checkpoint serves the run under test (under wine, in DOSBox) as its own;
// --full, and /F on DOS, read the change.
TEST(Resume, AnotherNodesCheckpointServesAndFullReadsTheBlindSpot) {
    Board board;
    fs::copy(kSample, board.Dir(), fs::copy_options::recursive);
    board.MakeDir("BBS/DISPLAY");
    std::string log;
    for (int i = 0; log.size() < 3 * 4096; ++i)
        log += LoggedCall(i % 2 ? "JOHN SMITH" : "MARY JONES", "10:" + TwoDigits(i % 60), "10:59");
    board.Write(kLog, log);
    ASSERT_EQ(board.Run({}, NativeBinary()).status, 0);
    const size_t middle = log.find("MARY JONES", log.size() / 2);
    log[middle] = 'B';  // BARY JONES, the log's length and both windows as they were
    board.Write(kLog, log + LoggedCall("ANN LEE", "21:00", "21:04"));

    ASSERT_EQ(board.Run().status, 0);
    const std::string wentOn = board.Read("TEMP2.ZPH");
    EXPECT_EQ(wentOn.find("BARY JONES"), std::string::npos) << "the run read the whole log";
    EXPECT_NE(wentOn.find("ANN LEE logged on"), std::string::npos);

    ASSERT_EQ(board.RunWithArguments({FullReadWord()}).status, 0);
    EXPECT_NE(board.Read("TEMP2.ZPH").find("BARY JONES"), std::string::npos);
}

}  // namespace
}  // namespace zephr::test

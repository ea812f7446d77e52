// Runs of every platform take turns through one lock: a Linux run and a run
// of zephr.exe under wine each wait for the other, a lock on the common
// byte as a DOS emulator or a Samba server takes it for its programs makes
// every run wait, and a read-only ZEPHR.CFG moves the lock to ZEPHR.LCK for
// every platform alike.
#include "tests/support/common_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/sysop_lines.h"
#include "tests/support/board.h"
#include "tests/support/held_step.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(ZEPHR_FIXTURES) + "/notices/three-events/before";

const char* const kNoHostLocks =
    "DOSBox keeps no host locks: its runs take turns with nobody (see the README)";

void MakeBoard(const Board& board) {
    fs::copy(kFixture, board.Dir(), fs::copy_options::recursive);
}

bool Ended(int pid) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// A run that holds its turn at the callers log, held by the test's pipe
// with a silent writer, until Release. It has its turn once it made
// TEMP1.ZPH, and then writes nothing until the pipe ends. A run that never gets there fails the
// test within the limit instead of holding up the suite.
class HeldRun {
  public:
    HeldRun(const Board& board, const std::string& binary) : hold_(board, kHoldAtCallersLog) {
        EXPECT_TRUE(hold_.Made());
        writer_ = open(hold_.Pipe().c_str(), O_RDWR | O_CLOEXEC);  // a pipe's writer never waits so
        EXPECT_GE(writer_, 0);
        run_ = board.Start({}, {}, binary);
        constexpr int kLimitMs = 30 * 1000;  // far beyond a start under wine
        for (int waited = 0; !holds_ && waited < kLimitMs && !Ended(run_.pid); ++waited) {
            holds_ = board.Exists("TEMP1.ZPH");
            if (!holds_) usleep(1000);
        }
        EXPECT_TRUE(holds_) << "the run never reached the callers log";
    }
    ~HeldRun() { Release(); }

    bool Holds() const { return holds_; }

    // The pipe gets its end, and the run goes on to its end.
    RunResult Release() {
        if (released_) return {};
        released_ = true;
        hold_.GiveWay();
        if (writer_ >= 0) close(writer_);
        return Board::Finish(run_);
    }

  private:
    HeldStep hold_;
    int writer_ = -1;
    Board::Started run_;
    bool holds_ = false;
    bool released_ = false;
};

// A run that finds the turn taken waits, and stops with 5 when it does not
// come, having written nothing.
RunResult ExpectWaitedInVain(const Board& board, const std::string& binary) {
    const Files during = FileTree(board.Dir());
    RunResult late = board.Run({"ZEPHR_TEST_LOCK_WAIT=200"}, binary);
    EXPECT_EQ(late.status, 5) << "it did not wait: " << late.output;
    EXPECT_EQ(StopSite(late).rfind("Runtime error 005 at ", 0), 0u) << late.output;
    const std::string status = ScreenRow(late.screen, 3);
    EXPECT_EQ(status.empty() ? "<no screen>" : status.substr(34, 31),
              "-=- Waiting for another run -=-");
    ExpectSameFiles(FileTree(board.Dir()), during);
    return late;
}

// What two runs one after another leave on a fresh board.
Files AfterTwoRuns(const std::string& first, const std::string& second) {
    Board board;
    MakeBoard(board);
    EXPECT_EQ(board.Run({}, first).status, 0);
    EXPECT_EQ(board.Run({}, second).status, 0);
    return FileTree(board.Dir());
}

struct Pairing {
    const char* holder;
    std::string (*holding)();
    std::string (*waiting)();
};

const Pairing kPairings[] = {
    {"a Linux run holds, a run under wine waits", NativeBinary, TestBinary},
    {"a run under wine holds, a Linux run waits", TestBinary, NativeBinary},
};

TEST(CommonLock, ALinuxRunAndARunUnderWineWaitForEachOther) {
    if (!UnderWine()) GTEST_SKIP() << "needs zephr.exe under wine beside the Linux program";
    for (const Pairing& p : kPairings) {
        SCOPED_TRACE(p.holder);
        Board board;
        MakeBoard(board);
        const Files expected = AfterTwoRuns(p.holding(), p.waiting());
        HeldRun held(board, p.holding());
        ASSERT_TRUE(held.Holds());
        ExpectWaitedInVain(board, p.waiting());
        // One that waits goes on once the turn is free, and the two leave
        // what they leave one after the other.
        Board::Started waiting = board.Start({}, {}, p.waiting());
        usleep(300 * 1000);
        EXPECT_FALSE(Ended(waiting.pid)) << "the run did not wait";
        EXPECT_EQ(held.Release().status, 0);
        RunResult after = Board::Finish(waiting);
        EXPECT_EQ(after.status, 0) << after.output;
        ExpectSameFiles(FileTree(board.Dir()), expected);
    }
}

// As dosemu2 takes int 21h 5Ch on a host-mounted drive, and Samba an SMB
// client's lock: an open-file-description write lock on the common byte.
TEST(CommonLock, ALockOnTheCommonByteByAnotherProgramMakesEveryRunWait) {
    if (UnderDosBox()) GTEST_SKIP() << kNoHostLocks;
    Board board;
    MakeBoard(board);
    const Files before = FileTree(board.Dir());
    {
        CommonLockHolder holder(board.Path("ZEPHR.CFG"));
        ASSERT_TRUE(holder.Held());
        std::vector<std::string> binaries = {NativeBinary()};
        if (TestBinary() != NativeBinary()) binaries.push_back(TestBinary());
        for (const std::string& binary : binaries) {
            SCOPED_TRACE(binary);
            ExpectWaitedInVain(board, binary);
        }
    }
    ExpectSameFiles(FileTree(board.Dir()), before);
    EXPECT_EQ(board.Run().status, 0) << "the lock's end did not free the turn";
}

// A ZEPHR.CFG with no write bit, as on a read-only mount or of another
// owner: wine makes a lock on a handle open for reading alone a shared one,
// so every platform's run locks ZEPHR.LCK instead, and a Linux run and a
// run under wine wait for each other there. Nothing is said: nothing is
// amiss.
TEST(CommonLock, AReadOnlyConfigStillLetsEveryPlatformTakeTurns) {
    if (UnderDosBox()) GTEST_SKIP() << kNoHostLocks;
    const Pairing pairings[] = {
        {"a run of the build under test holds, a Linux run waits", TestBinary, NativeBinary},
        {"a Linux run holds, a run of the build under test waits", NativeBinary, TestBinary},
    };
    for (const Pairing& p : pairings) {
        SCOPED_TRACE(p.holder);
        Board board;
        MakeBoard(board);
        Files expected = AfterTwoRuns(p.holding(), p.waiting());
        expected["ZEPHR.LCK"] = "";
        ASSERT_EQ(chmod(board.Path("ZEPHR.CFG").c_str(), 0444), 0);
        HeldRun held(board, p.holding());
        ASSERT_TRUE(held.Holds());
        ExpectWaitedInVain(board, p.waiting());
        Board::Started waiting = board.Start({}, {}, p.waiting());
        usleep(300 * 1000);
        EXPECT_FALSE(Ended(waiting.pid)) << "the run did not wait";
        RunResult first = held.Release();
        EXPECT_EQ(first.status, 0);
        EXPECT_EQ(ProgramErrors(first), "");
        RunResult second = Board::Finish(waiting);
        EXPECT_EQ(second.status, 0) << second.output;
        EXPECT_EQ(second.output, "");
        EXPECT_EQ(ProgramErrors(second), "");
        ExpectSameFiles(FileTree(board.Dir()), expected);
    }
}

// What a script, dosemu2 or a Samba server holds for its programs where
// ZEPHR.CFG is read-only: the common byte of ZEPHR.LCK, which every run
// waits for.
TEST(CommonLock, WithAReadOnlyConfigALockOnTheLockFilesByteMakesEveryRunWait) {
    if (UnderDosBox()) GTEST_SKIP() << kNoHostLocks;
    Board board;
    MakeBoard(board);
    board.Write("ZEPHR.LCK", "");
    ASSERT_EQ(chmod(board.Path("ZEPHR.CFG").c_str(), 0444), 0);
    const Files before = FileTree(board.Dir());
    {
        CommonLockHolder holder(board.Path("ZEPHR.LCK"));
        ASSERT_TRUE(holder.Held());
        for (const std::string& binary : {NativeBinary(), TestBinary()}) {
            SCOPED_TRACE(binary);
            RunResult late = ExpectWaitedInVain(board, binary);
            if (!UnderRunner()) {
                EXPECT_EQ(late.errors, "zephr: " + Tried(board, "ZEPHR.LCK") +
                                           ": held by another run all the time this one waited (" +
                                           StopSite(late) + ")\n");
            }
        }
    }
    ExpectSameFiles(FileTree(board.Dir()), before);
    EXPECT_EQ(board.Run().status, 0) << "the lock's end did not free the turn";
}

// Each platform's run with a ZEPHR.CFG it may not write is what it always
// is, and leaves ZEPHR.LCK: made empty where it was missing, its bytes kept
// where it was there (it is never written, emptied or erased).
TEST(CommonLock, ARunWithAReadOnlyConfigWritesWhatEveryRunWritesAndLeavesTheLockFile) {
    Board reference;
    MakeBoard(reference);
    ASSERT_EQ(reference.Run().status, 0);
    for (const std::string& there :
         {kMissing, std::string(""), std::string("a sysop's note\r\n")}) {
        SCOPED_TRACE("ZEPHR.LCK before: " + there);
        Board board;
        MakeBoard(board);
        if (there != kMissing) board.Write("ZEPHR.LCK", there);
        ASSERT_EQ(chmod(board.Path("ZEPHR.CFG").c_str(), 0444), 0);
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
        if (!UnderDosBox()) {
            EXPECT_EQ(ProgramErrors(run), "");
        }
        Files expected = FileTree(reference.Dir());
        expected["ZEPHR.LCK"] = there == kMissing ? "" : there;
        ExpectSameFiles(FileTree(board.Dir()), expected);
    }
}

// A ZEPHR.CFG that may be written keeps the lock: no ZEPHR.LCK is made.
TEST(CommonLock, AWritableConfigMakesNoLockFile) {
    Board board;
    MakeBoard(board);
    ASSERT_EQ(board.Run().status, 0);
    EXPECT_FALSE(board.Exists("ZEPHR.LCK"));
}

}  // namespace
}  // namespace zephr::test

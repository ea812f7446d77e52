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

// The holding run keeps its turn, the waiting one waits for it in vain,
// then starts again and goes on once the turn is free; the two say nothing
// and leave what two runs one after the other leave (and an empty
// ZEPHR.LCK beside a read-only ZEPHR.CFG).
void ExpectTurnsTaken(const Pairing& p, bool readOnlyConfig) {
    SCOPED_TRACE(p.holder);
    Board board;
    MakeBoard(board);
    Files expected = AfterTwoRuns(p.holding(), p.waiting());
    if (readOnlyConfig) {
        expected["ZEPHR.LCK"] = "";
        ASSERT_EQ(chmod(board.Path("ZEPHR.CFG").c_str(), 0444), 0);
    }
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

TEST(CommonLock, ALinuxRunAndARunUnderWineWaitForEachOther) {
    if (!UnderWine()) GTEST_SKIP() << "needs zephr.exe under wine beside the Linux program";
    for (const Pairing& p : kPairings) ExpectTurnsTaken(p, false);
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
    for (const Pairing& p : pairings) ExpectTurnsTaken(p, true);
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

const std::string kLockFileRole = "ZEPHR.CFG cannot be opened for writing, so runs take turns by ";

// ZEPHR.LCK is a work file of the run: never opened through a link, its own
// user's neither, and only a plain file. What is planted in its place, and
// a ZEPHR.LCK that may not be written, stop the run with 5 and a line
// naming it, before anything else is read or written.
TEST(CommonLock, TheLockFileIsAWorkFile) {
    using Plant = bool (*)(const Board& board, const Board& outside);
    const struct {
        const char* planted;
        bool posixOnly;
        Plant plant;
        const char* words;
    } kCases[] = {
        {"a link to a file outside", true,
         [](const Board& board, const Board& outside) {
             return symlink(outside.Path("victim.txt").c_str(), board.Path("ZEPHR.LCK").c_str()) ==
                    0;
         },
         "a symbolic link the run may not follow"},
        {"a link to a missing file outside", true,
         [](const Board& board, const Board& outside) {
             return symlink(outside.Path("made.txt").c_str(), board.Path("ZEPHR.LCK").c_str()) == 0;
         },
         "a symbolic link the run may not follow"},
        {"a pipe", true,
         [](const Board& board, const Board&) {
             return mkfifo(board.Path("ZEPHR.LCK").c_str(), 0666) == 0;
         },
         "a pipe, a device or a socket where the run needs a plain file"},
        {"a folder", false,
         [](const Board& board, const Board&) {
             board.MakeDir("ZEPHR.LCK");
             return board.Exists("ZEPHR.LCK");
         },
         "access denied"},
        {"a read-only file", false,
         [](const Board& board, const Board&) {
             board.Write("ZEPHR.LCK", "");
             return chmod(board.Path("ZEPHR.LCK").c_str(), 0444) == 0;
         },
         "access denied"},
    };
    for (const auto& c : kCases) {
        if (c.posixOnly && UnderRunner()) continue;
        SCOPED_TRACE(c.planted);
        Board outside;
        outside.Write("victim.txt", "not the board's\r\n");
        Board board;
        MakeBoard(board);
        ASSERT_TRUE(c.plant(board, outside));
        ASSERT_EQ(chmod(board.Path("ZEPHR.CFG").c_str(), 0444), 0);
        const Files before = FileTree(board.Dir(), true);
        const Files outsideBefore = FileTree(outside.Dir());
        RunResult run = board.Run({"ZEPHR_TEST_LOCK_WAIT=0"});
        EXPECT_EQ(run.status, 5) << run.output;
        const std::string site = StopSite(run);
        EXPECT_EQ(site.rfind("Runtime error 005 at TakeTurn:", 0), 0u) << site;
        if (!UnderDosBox()) {
            EXPECT_EQ(ProgramErrors(run),
                      Lines({"zephr: " + kLockFileRole + Tried(board, "ZEPHR.LCK") + ": " +
                             c.words + " (" + site + ")"}));
        }
        ExpectSameFiles(FileTree(board.Dir(), true), before);
        ExpectSameFiles(FileTree(outside.Dir()), outsideBefore);
    }
}

// A working folder that takes no new file: ZEPHR.LCK cannot be made, and
// the run stops with 5 and a line naming it; --check says the same first.
TEST(CommonLock, ALockFileThatCannotBeMadeStopsTheRun) {
    if (UnderRunner()) GTEST_SKIP() << "another account, as the folder's owner alone may write it";
    Board board;
    for (fs::path up = fs::path(board.Dir()).parent_path(); up != up.root_path();
         up = up.parent_path())
        if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none)
            GTEST_SKIP() << "another user cannot enter " << up;
    MakeBoard(board);
    for (const auto& entry : fs::recursive_directory_iterator(board.Dir()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    ASSERT_EQ(chmod(board.Path("ZEPHR.CFG").c_str(), 0444), 0);
    ASSERT_EQ(chmod(board.Dir().c_str(), 0555), 0);  // root's, and nobody may add a file
    RunHooks asNobody;
    asNobody.inChild = [] {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    };
    const Files before = FileTree(board.Dir());
    RunResult run = board.RunWith(asNobody);
    EXPECT_EQ(run.status, 5) << run.output;
    EXPECT_EQ(run.errors, "zephr: " + kLockFileRole + Tried(board, "ZEPHR.LCK") +
                              ": access denied (" + StopSite(run) + ")\n");
    ExpectSameFiles(FileTree(board.Dir()), before);
    RunResult check = board.RunWithArguments({"--check"}, asNobody);
    EXPECT_EQ(check.status, 5);
    EXPECT_NE(check.output.find("ZEPHR.CFG cannot be opened for writing, so runs take turns by a "
                                "lock on " +
                                Tried(board, "ZEPHR.LCK") + ": access denied\n"),
              std::string::npos)
        << check.output;
    chmod(board.Dir().c_str(), 0755);
}

// --check names the file the lock will be on, and makes none.
TEST(CommonLock, TheCheckSaysWhichFileTheLockIsOn) {
    if (UnderDosBox()) GTEST_SKIP() << "the DOS build reads no command line";
    Board board;
    MakeBoard(board);
    const std::string onConfig =
        "runs take turns by a lock on " + Tried(board, "ZEPHR.CFG") + ": ok";
    const std::string onLockFile =
        "ZEPHR.CFG cannot be opened for writing, so runs take turns by a lock on " +
        Tried(board, "ZEPHR.LCK") + ": ok";
    RunResult check = board.RunWithArguments({"--check"});
    EXPECT_NE(check.output.find(Lines({onConfig})), std::string::npos) << check.output;
    EXPECT_EQ(check.output.find("ZEPHR.LCK"), std::string::npos) << check.output;
    ASSERT_EQ(chmod(board.Path("ZEPHR.CFG").c_str(), 0444), 0);
    check = board.RunWithArguments({"--check"});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find(Lines({onLockFile})), std::string::npos) << check.output;
    EXPECT_FALSE(board.Exists("ZEPHR.LCK"));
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

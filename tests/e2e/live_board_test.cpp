// A board with several nodes: runs started together in one directory take
// turns, a run whose turn does not come stops without writing, other
// programs' appends are kept, and a call can be reported once only.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/held_step.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(ZEPHR_FIXTURES) + "/notices/three-events/before";

// Runs at the same time in one directory: in DOSBox each run has a DOSBox
// of its own on the board's folder; DOSBox's int 21h 5Ch has no locks
// (it answers "invalid function", as DOS without SHARE does), and two
// DOSBoxes would not share them anyway, so every run takes its turn at once.
const char* const kNoSharedLocks =
    "needs runs at once that share locks: one DOSBox runs one program, and DOSBox has no file "
    "locks";

// The files a run appends to; every other file it writes is rewritten whole.
const char* const kAppended[] = {"NOTICE.ANS", "NOTICE.BBS", "BBS/DISPLAY/12.ANS",
                                 "BBS/DISPLAY/12.BBS"};

bool IsAppended(const std::string& path) {
    for (const char* name : kAppended)
        if (path == name) return true;
    return false;
}

// The three-events board; with extraCalls, that many older calls first, so
// that the log runs to several MB.
void MakeBoard(const Board& board, int extraCalls = 0) {
    fs::copy(kFixture, board.Dir(), fs::copy_options::recursive);
    if (extraCalls == 0) return;
    std::string older;
    for (int i = 0; i < extraCalls; ++i)
        older +=
            "****************************************\r\n"
            "CALLER " +
            std::to_string(i) +
            " logged on at 01-03-95 10:00 at 2400 baud\r\n"
            "  Download: FILE" +
            std::to_string(i % 97) +
            ".ZIP\r\n"
            "  Message entered to ALL\r\n"
            "CALLER " +
            std::to_string(i) + " logged off at 01-03-95 10:20\r\n";
    board.Write("BBS/MWORK/CALLERS.LOG", older + board.Read("BBS/MWORK/CALLERS.LOG"));
}

// The bytes of an appended file that one run kept: the old ones, less a
// closing Ctrl-Z that its first append replaced.
size_t KeptLength(const Files& before, const std::string& path, const std::string& after) {
    auto old = before.find(path);
    if (old == before.end()) return 0;
    size_t kept = 0;
    while (kept < old->second.size() && kept < after.size() && old->second[kept] == after[kept])
        ++kept;
    return kept;
}

// What `runs` runs one after another leave: the whole files of one run, and
// the appended files with one run's bytes added `runs` times.
Files AfterRuns(const Files& before, const Files& afterOne, int runs) {
    Files expected = afterOne;
    for (const auto& [path, bytes] : afterOne) {
        if (!IsAppended(path)) continue;
        size_t kept = KeptLength(before, path, bytes);
        expected[path] = bytes.substr(0, kept);
        for (int i = 0; i < runs; ++i) expected[path] += bytes.substr(kept);
    }
    return expected;
}

struct Reference {
    Files before;
    Files afterOne;
};

Reference ReferenceRun(int extraCalls) {
    Board board;
    MakeBoard(board, extraCalls);
    Reference ref{FileTree(board.Dir()), {}};
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 0) << run.output;
    ref.afterOne = FileTree(board.Dir());
    return ref;
}

// Starts `runs` runs at once in one board and expects what as many runs one
// after another leave.
void ExpectTurns(const Reference& ref, int extraCalls, int runs) {
    SCOPED_TRACE(std::to_string(runs) + " runs at once");
    Board board;
    MakeBoard(board, extraCalls);
    std::vector<Board::Started> started;
    for (int i = 0; i < runs; ++i) started.push_back(board.Start());
    for (const Board::Started& s : started) {
        RunResult run = Board::Finish(s);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
    }
    ExpectSameFiles(FileTree(board.Dir()), AfterRuns(ref.before, ref.afterOne, runs));
}

TEST(LiveBoard, RunsStartedTogetherTakeTurnsOnTheSampleBoard) {
    if (UnderDosBox()) GTEST_SKIP() << kNoSharedLocks;
    const Reference ref = ReferenceRun(0);
    const int trials = UnderRunner() ? 3 : 40;
    for (int trial = 0; trial < trials && !HasFailure(); ++trial)
        ExpectTurns(ref, 0, 2 + trial % 7);
}

TEST(LiveBoard, RunsStartedTogetherTakeTurnsOnALogOfSeveralMegabytes) {
    if (UnderDosBox()) GTEST_SKIP() << kNoSharedLocks;
    const int extraCalls = 40000;  // some 5.5 MB
    const Reference ref = ReferenceRun(extraCalls);
    const int trials = UnderRunner() ? 1 : 4;
    for (int trial = 0; trial < trials && !HasFailure(); ++trial)
        for (int runs : {2, 8}) ExpectTurns(ref, extraCalls, runs);
}

// A run held before the user file by the test's pipe waits there, holding
// its turn, until the test lets it go on. Then the pipe gives way, for this
// run and every later one. DOSBox sees no pipe beside the board, and its
// build reads any file it is given: there the pipe stands in place of the
// user file, which takes its place again at the release.
class UserFilePipe {
  public:
    explicit UserFilePipe(const Board& board)
        : hold_(board, kHoldAtUserFile),
          inPlace_(UnderDosBox()),
          path_(inPlace_ ? board.Path("BBS/MWORK/USERS.DAT") : hold_.Pipe()),
          bytes_(inPlace_ ? board.Read("BBS/MWORK/USERS.DAT") : "") {
        signal(SIGPIPE, SIG_IGN);  // a run that stops early must fail the test, not end it
        EXPECT_TRUE(hold_.Made());
        if (!inPlace_) return;
        fs::remove(path_);
        EXPECT_EQ(mkfifo(path_.c_str(), 0644), 0);
    }
    ~UserFilePipe() { Release(); }

    // Returns once the run has opened the pipe; that run then waits for
    // Release. The opening waits as a writer, so that a run (wine's among
    // them) that opens the pipe without waiting finds one; a run that ends
    // first, or never gets there within a minute, fails the test instead of
    // leaving it blocked in the opening.
    void AwaitReader(const Board::Started& run) {
        struct sigaction wake = {}, alarmBefore = {}, childBefore = {};
        wake.sa_handler = [](int) {};  // no SA_RESTART: the opening gives way
        sigaction(SIGALRM, &wake, &alarmBefore);
        sigaction(SIGCHLD, &wake, &childBefore);
        itimerval limit = {{0, 0}, {60, 0}}, off = {};
        setitimer(ITIMER_REAL, &limit, nullptr);
        for (;;) {
            held_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (held_ >= 0 || errno != EINTR) break;
            siginfo_t info = {};
            if (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                    0 &&
                info.si_pid == run.pid) {
                ADD_FAILURE() << "the run ended before it reached the user file";
                break;
            }
            itimerval left = {};
            getitimer(ITIMER_REAL, &left);
            if (left.it_value.tv_sec == 0 && left.it_value.tv_usec == 0) {
                ADD_FAILURE() << "the run did not reach the user file within a minute";
                break;
            }
        }
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &alarmBefore, nullptr);
        sigaction(SIGCHLD, &childBefore, nullptr);
    }

    void Release() {
        if (released_) return;
        released_ = true;
        hold_.GiveWay();
        if (inPlace_) {
            WriteFileBytes(path_ + ".new", bytes_);
            fs::rename(path_ + ".new", path_);
        }
        if (held_ < 0) return;
        for (size_t done = 0; inPlace_ && done < bytes_.size();) {
            ssize_t put = write(held_, bytes_.data() + done, bytes_.size() - done);
            if (put <= 0) break;
            done += static_cast<size_t>(put);
        }
        close(held_);
        held_ = -1;
    }

  private:
    HeldStep hold_;
    bool inPlace_;
    std::string path_;
    std::string bytes_;
    int held_ = -1;
    bool released_ = false;
};

bool StillRunning(int pid) {
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

TEST(LiveBoard, ARunWaitsForTheTurnOfAnotherThenGoesOn) {
    if (UnderDosBox()) GTEST_SKIP() << kNoSharedLocks;
    const Reference ref = ReferenceRun(0);
    Board board;
    MakeBoard(board);
    UserFilePipe users(board);
    Board::Started first = board.Start();
    users.AwaitReader(first);  // the first run is at its first notice, holding its turn
    Board::Started second = board.Start();
    usleep(300 * 1000);
    EXPECT_TRUE(StillRunning(second.pid)) << "the second run did not wait";
    users.Release();
    for (const Board::Started& s : {first, second}) {
        RunResult run = Board::Finish(s);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");
    }
    Files expected = AfterRuns(ref.before, ref.afterOne, 2);
    ExpectSameFiles(FileTree(board.Dir()), expected);
}

// A board whose first run holds its turn at the user file; `during` is
// what the board holds meanwhile, which a run that waits must not change.
struct HeldTurn {
    HeldTurn() : users((MakeBoard(board), board)), first(board.Start()) {
        users.AwaitReader(first);
        during = FileTree(board.Dir());
    }
    // Lets the first run go on; it must end as ever.
    void Release() {
        users.Release();
        EXPECT_EQ(Board::Finish(first).status, 0);
    }

    Board board;
    UserFilePipe users;
    Board::Started first;
    Files during;
};

TEST(LiveBoard, ARunWhoseTurnDoesNotComeStopsWith5HavingWrittenNothing) {
    if (UnderDosBox()) GTEST_SKIP() << kNoSharedLocks;
    HeldTurn held;
    const Board& board = held.board;
    RunResult late = board.Run({"ZEPHR_TEST_LOCK_WAIT=200"});
    EXPECT_EQ(late.status, 5);
    EXPECT_EQ(late.output.rfind("Runtime error 005 at ", 0), 0u) << late.output;
    EXPECT_EQ(late.output.substr(late.output.size() - 3), ".\r\n");
    EXPECT_EQ(ScreenRow(late.screen, 3).substr(34, 31), "-=- Waiting for another run -=-");
    EXPECT_EQ(FileTree(board.Dir()), held.during);
    held.Release();
}

TEST(LiveBoard, ABreakWhileWaitingForTheTurnEndsTheRunWith255HavingWrittenNothing) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals sent to the program";
    HeldTurn held;
    const Board& board = held.board;
    Board::Started second = board.Start();
    usleep(200 * 1000);  // well into its wait; a break before it is acted on alike
    kill(second.pid, SIGINT);
    RunResult broken = Board::Finish(second);
    EXPECT_EQ(broken.status, 255);
    EXPECT_EQ(broken.output, "");
    EXPECT_EQ(FileTree(board.Dir()), held.during);
    held.Release();
}

TEST(LiveBoard, ALineAnotherProgramAppendsMeanwhileIsKept) {
    const Reference ref = ReferenceRun(0);
    Board board;
    MakeBoard(board);
    UserFilePipe users(board);
    Board::Started run = board.Start();
    users.AwaitReader(run);  // the notice files are open, the first block written
    const std::string theirs = "A line of another program\r\n";
    for (const char* name : {"NOTICE.BBS", "NOTICE.ANS"})
        board.Write(name, board.Read(name) + theirs);
    users.Release();
    EXPECT_EQ(Board::Finish(run).status, 0);
    Files expected = ref.afterOne;
    for (const char* name : {"NOTICE.BBS", "NOTICE.ANS"}) {
        const std::string& one = ref.afterOne.at(name);
        size_t kept = KeptLength(ref.before, name, one);
        expected[name] = one.substr(0, kept) + theirs + one.substr(kept);
    }
    ExpectSameFiles(FileTree(board.Dir()), expected);
}

// ZEPHR.CFG of the board with a thirteenth line.
void SetLineThirteen(const Board& board, const std::string& line) {
    board.Write("ZEPHR.CFG", board.Read("ZEPHR.CFG") + line + "\r\n");
}

TEST(LiveBoard, ReportingEachCallOnceSkipsACallReportedBefore) {
    const Reference ref = ReferenceRun(0);
    Board board;
    MakeBoard(board);
    SetLineThirteen(board, "Y");
    ASSERT_EQ(board.Run().status, 0);
    Files once = FileTree(board.Dir());
    const std::string selection = board.Read("TEMP2.ZPH");  // the last pair is its last two lines
    const size_t lastPair = selection.rfind("JOHN SMITH logged on");
    ASSERT_NE(lastPair, std::string::npos);
    EXPECT_EQ(board.Read("ZEPHRLST.ZPH"), selection.substr(lastPair));
    for (const char* name : kAppended) EXPECT_EQ(once.at(name), ref.afterOne.at(name)) << name;

    RunResult again = board.Run();
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(FileTree(board.Dir()), once) << "a call reported before was reported again";

    // A new call is reported, though one of its two lines be the one reported.
    const std::string separator = std::string(40, '*') + "\r\n";
    const std::string newCalls[] = {
        "JOHN SMITH logged on at 03-03-95 23:00 at 9600 baud\r\n"
        "  Loss of carrier\r\n"
        "JOHN SMITH logged off at 03-03-95 23:10\r\n",
        // Called again in the same minute: the same logged-on line.
        "JOHN SMITH logged on at 03-03-95 22:14 at 9600 baud\r\n"
        "  Loss of carrier\r\n"
        "JOHN SMITH logged off at 03-03-95 22:16\r\n",
        // Another speed, the same events and log-off: the same logged-off line.
        "JOHN SMITH logged on at 03-03-95 22:14 at 2400 baud\r\n"
        "  NEW USER questionnaire completed\r\n"
        "  Upload: MYSONGS.ZIP (Zmodem)\r\n"
        "  Loss of carrier\r\n"
        "JOHN SMITH logged off at 03-03-95 22:47\r\n",
    };
    for (const std::string& call : newCalls) {
        SCOPED_TRACE(call);
        for (const auto& [name, bytes] : once) board.Write(name, bytes);
        board.Write("BBS/MWORK/CALLERS.LOG", once.at("BBS/MWORK/CALLERS.LOG") + separator + call);
        ASSERT_EQ(board.Run().status, 0);
        EXPECT_GT(board.Read("NOTICE.BBS").size(), once.at("NOTICE.BBS").size());
        EXPECT_NE(board.Read("ZEPHRLST.ZPH"), once.at("ZEPHRLST.ZPH"));
    }
}

TEST(LiveBoard, ReportingEachCallOnceIsOffWithoutAYOnLineThirteen) {
    for (const char* line : {"", "N", "no"}) {
        SCOPED_TRACE(std::string("line 13 \"") + line + "\"");
        const Reference ref = ReferenceRun(0);
        Board board;
        MakeBoard(board);
        if (*line) SetLineThirteen(board, line);
        ASSERT_EQ(board.Run().status, 0);
        ASSERT_EQ(board.Run().status, 0);
        Files expected = AfterRuns(ref.before, ref.afterOne, 2);
        expected["ZEPHR.CFG"] = board.Read("ZEPHR.CFG");
        ExpectSameFiles(FileTree(board.Dir()), expected);  // no ZEPHRLST.ZPH either
    }
}

TEST(LiveBoard, ARunThatStopsBeforeItsNoticesAreCompleteIsReportedAgain) {
    Board board;
    MakeBoard(board);
    SetLineThirteen(board, "y");
    const std::string users = board.Read("BBS/MWORK/USERS.DAT");
    fs::remove(board.Path("BBS/MWORK/USERS.DAT"));
    ASSERT_EQ(board.Run().status, 2);
    EXPECT_FALSE(board.Exists("ZEPHRLST.ZPH"));
    const std::string notices = board.Read("NOTICE.BBS");
    board.Write("BBS/MWORK/USERS.DAT", users);
    ASSERT_EQ(board.Run().status, 0);
    EXPECT_GT(board.Read("NOTICE.BBS").size(), notices.size());
    EXPECT_TRUE(board.Exists("BBS/DISPLAY/12.ANS"));
    EXPECT_TRUE(board.Exists("ZEPHRLST.ZPH"));
}

}  // namespace
}  // namespace zephr::test

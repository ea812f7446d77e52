// How a run ends when the world around it is not as usual: started with a
// standard descriptor closed, ended by a signal while it waits, ended by a
// signal while it has a terminal, ended while its terminal takes no output.
// Whatever the ending, the files keep what the run wrote and the terminal
// gets its settings back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/held_step.h"
#include "tests/support/pty.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

std::string Golden(const std::string& name) {
    return ReadFileBytes(std::string(ZEPHR_FIXTURES) + "/faults/" + name);
}

// The first lines of a text, each with its CR LF.
std::string FirstLines(const std::string& text, int lines) {
    size_t end = 0;
    for (int i = 0; i < lines; ++i) end = text.find("\r\n", end) + 2;
    return text.substr(0, end);
}

// The sample board with only the dropped carrier reported: the last caller
// dropped carrier, so the run writes one notice block and then looks the
// caller up in the user file, where the test may hold it (HoldInTheLookup).
void SetUpBoard(const Board& board) {
    board.Write("ZEPHR.CFG", ConfigText({"Fault Board", "SYSOP", "0", "LAST.BBS", "LAST.ANS", "BBS",
                                         "Y", "N", "N", "N", "NOTICE.ANS", "NOTICE.BBS"}));
    board.Write("BBS/MWORK/CALLERS.LOG", Golden("CALLERS.LOG"));
    board.MakeDir("BBS/DISPLAY");
}

// The run held before it opens the user file, an empty one, by the
// test-only pipe: the run waits in the pipe's opening until a writer comes,
// then in its reads until the writer goes.
HeldStep HoldInTheLookup(const Board& board) {
    board.Write("BBS/MWORK/USERS.DAT", "");
    return HeldStep(board, kHoldAtUserFile);
}

// What a run that stopped in the user lookup has on disk: the bulletins
// whole, the ANSI one with its closing colour reset, the selection and the one notice block, all of
// it, the bytes still buffered at the stop included; nothing delivered.
void ExpectStoppedInTheLookup(const Board& board) {
    EXPECT_EQ(board.Read("TEMP1.ZPH"), kMissing);
    EXPECT_EQ(board.Read("TEMP2.ZPH"), Golden("TEMP2.ZPH"));
    EXPECT_EQ(board.Read("LAST.BBS"), Golden("LAST.BBS"));
    EXPECT_EQ(board.Read("LAST.ANS"), Golden("LAST.ANS"));
    EXPECT_EQ(board.Read("NOTICE.ANS"), FirstLines(Golden("NOTICE.ANS"), 5));
    EXPECT_EQ(board.Read("NOTICE.BBS"), FirstLines(Golden("NOTICE.BBS"), 5));
    EXPECT_TRUE(fs::is_empty(board.Path("BBS/DISPLAY")));
}

void SleepBriefly() {
    timespec pause{0, 500000};
    nanosleep(&pause, nullptr);
}

// Bounded only so that a broken program fails the test instead of hanging it.
constexpr int kPatience = 40000;

bool Ended(int pid) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// The run's scheduler state ('S' while it sleeps in a call) and where in the
// kernel it sleeps; the second is empty where the system does not say.
char State(int pid) {
    std::string stat = ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

std::string SleepsIn(int pid) {
    std::string where = ReadFileBytes("/proc/" + std::to_string(pid) + "/wchan");
    return where == kMissing || where == "0" ? "" : where;
}

const std::string kFifoOpen = "wait_for_partner";  // where an opening of a FIFO waits

bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& meanwhile = {}) {
    for (int i = 0; i < kPatience; ++i) {
        if (meanwhile) meanwhile();
        if (done()) return true;
        SleepBriefly();
    }
    return false;
}

// The run waits in the opening of the FIFO: it sleeps, and where the system
// tells, it sleeps there (nothing else in a run without terminal sleeps).
bool WaitingInOpen(int pid) {
    if (State(pid) != 'S') return false;
    std::string where = SleepsIn(pid);
    return where.empty() || where == kFifoOpen;
}

// A writer for the FIFO once the run opens it to read; -1 when the run ended first.
int WriterOnceRead(const std::string& fifo, int pid) {
    int fd = -1;
    WaitUntil([&] {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return fd >= 0 || Ended(pid);
    });
    return fd;
}

// Lets a run that waits on the FIFO go on, whether it waits in the opening
// or in a read: an opened and closed writer is an empty user file.
void LetTheLookupGoOn(const std::string& fifo) {
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
}

// In the child, before the program starts: no core files from the signals
// whose default action dumps one.
void NoCoreFiles() {
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// ---- standard descriptors ----

// Started with standard output closed, the run's first file would get its
// number; the stop message of the missing user file would then land in
// the notice file held open at that moment.
TEST(Endings, WithStandardOutputClosedTheStopMessageLandsInNoFile) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX descriptors";
    Board board;
    SetUpBoard(board);  // no USERS.DAT: the lookup stops the run with 2
    RunHooks hooks;
    hooks.inChild = [] { close(1); };
    RunResult run = board.RunWith(hooks);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(board.Read("NOTICE.ANS"), FirstLines(Golden("NOTICE.ANS"), 5));
    EXPECT_EQ(board.Read("NOTICE.BBS"), FirstLines(Golden("NOTICE.BBS"), 5));
    EXPECT_EQ(board.Read("LAST.ANS"), Golden("LAST.ANS"));
    EXPECT_EQ(board.Read("LAST.BBS"), Golden("LAST.BBS"));
    for (const auto& [path, bytes] : FileTree(board.Dir()))
        EXPECT_EQ(bytes.find("Runtime error"), std::string::npos) << path;
}

// A standard descriptor closed: no file the run opens takes the number
// (the run is looked at while it waits in the user lookup), and the run
// ends as one with every descriptor open does.
class ClosedDescriptor : public ::testing::TestWithParam<int> {};

TEST_P(ClosedDescriptor, TakesTheNullDeviceAndTheRunEndsNormally) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX descriptors and FIFOs";
    if (!PathExists("/proc/self/fd")) GTEST_SKIP() << "needs /proc to look at the run";
    const int closed = GetParam();
    Board reference;
    SetUpBoard(reference);
    reference.Write("BBS/MWORK/USERS.DAT", "");
    ASSERT_EQ(reference.Run().status, 0);

    Board board;
    SetUpBoard(board);
    const HeldStep held = HoldInTheLookup(board);
    ASSERT_TRUE(held.Made());
    std::string seen;
    RunHooks hooks;
    hooks.inChild = [closed] { close(closed); };
    hooks.started = [&](int pid) {
        int writer = WriterOnceRead(held.Pipe(), pid);
        if (writer < 0) return;
        std::error_code error;
        seen = fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(closed),
                                error)
                   .string();
        close(writer);  // an empty user file
    };
    RunResult run = board.RunWith(hooks);
    EXPECT_EQ(seen, "/dev/null") << "descriptor " << closed;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    std::map<std::string, std::string> expected = FileTree(reference.Dir());
    EXPECT_EQ(FileTree(board.Dir()), expected);
}

std::string DescriptorName(const ::testing::TestParamInfo<int>& info) {
    const char* names[] = {"StandardInput", "StandardOutput", "StandardError"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Endings, ClosedDescriptor, ::testing::Values(0, 1, 2), DescriptorName);

// ---- the polite signals: a break ----

struct PoliteEnd {
    int signal;
    const char* name;
    bool inRead;  // the run waits in a read of the user file, else in its opening
};

void PrintTo(const PoliteEnd& c, std::ostream* out) {
    *out << c.name << (c.inRead ? " in a read" : " in an opening");
}

class PoliteSignal : public ::testing::TestWithParam<PoliteEnd> {};

// SIGTERM, SIGHUP and SIGQUIT while the run waits in the user lookup stop
// it as a break: status 255, and every byte it had written is on disk.
TEST_P(PoliteSignal, EndsTheRunAsABreakAndKeepsEveryByteWritten) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals and FIFOs";
    const PoliteEnd c = GetParam();
    Board board;
    SetUpBoard(board);
    const HeldStep held = HoldInTheLookup(board);
    ASSERT_TRUE(held.Made());
    bool reached = false;
    bool endedBySignal = false;
    int writer = -1;
    RunHooks hooks;
    hooks.inChild = NoCoreFiles;
    hooks.started = [&](int pid) {
        if (c.inRead) {
            // The writer stays open and writes nothing: the run's read waits.
            writer = WriterOnceRead(held.Pipe(), pid);
            reached = writer >= 0 && WaitUntil([&] {
                          return Ended(pid) || (State(pid) == 'S' && SleepsIn(pid) != kFifoOpen);
                      }) &&
                      !Ended(pid);
        } else {
            reached = WaitUntil([&] { return Ended(pid) || WaitingInOpen(pid); }) && !Ended(pid);
        }
        if (!reached) return;
        kill(pid, c.signal);
        endedBySignal = WaitUntil([&] { return Ended(pid); });
        if (!endedBySignal) LetTheLookupGoOn(held.Pipe());
    };
    RunResult run = board.RunWith(hooks);
    if (writer >= 0) close(writer);
    ASSERT_TRUE(reached) << "the run did not wait in the user lookup: " << run.status << " "
                         << run.output;
    EXPECT_TRUE(endedBySignal) << "the run went on waiting after " << c.name;
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.screen.find("^C"), std::string::npos);
    ExpectStoppedInTheLookup(board);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, PoliteSignal,
    ::testing::Values(PoliteEnd{SIGTERM, "SIGTERM", false}, PoliteEnd{SIGHUP, "SIGHUP", false},
                      PoliteEnd{SIGQUIT, "SIGQUIT", false}, PoliteEnd{SIGTERM, "SIGTERM", true},
                      PoliteEnd{SIGHUP, "SIGHUP", true}, PoliteEnd{SIGQUIT, "SIGQUIT", true}),
    [](const auto& info) {
        return std::string(info.param.name + 3) + (info.param.inRead ? "InRead" : "InOpen");
    });

// Started under nohup, a hang-up stays ignored: the run goes on and ends normally.
TEST(Endings, AHangUpIgnoredAtStartStaysIgnored) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals and FIFOs";
    Board board;
    SetUpBoard(board);
    const HeldStep held = HoldInTheLookup(board);
    ASSERT_TRUE(held.Made());
    bool reached = false;
    RunHooks hooks;
    hooks.inChild = [] { signal(SIGHUP, SIG_IGN); };
    hooks.started = [&](int pid) {
        reached = WaitUntil([&] { return Ended(pid) || WaitingInOpen(pid); }) && !Ended(pid);
        if (reached) kill(pid, SIGHUP);
        LetTheLookupGoOn(held.Pipe());
    };
    RunResult run = board.RunWith(hooks);
    ASSERT_TRUE(reached);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(board.Read("NOTICE.ANS"), FirstLines(Golden("NOTICE.ANS"), 5));
    EXPECT_EQ(board.Read("LAST.ANS"), Golden("LAST.ANS"));
}

// ---- runs with a terminal ----

// A pseudo-terminal for a run: the test keeps the other side, drains what
// the run draws and answers its cursor queries; it also keeps the run's
// side open, to read the settings after the run.
struct RunPty : Pty {
    std::string drawn;
    size_t answered = 0;

    // In the child: the pseudo-terminal becomes its controlling terminal.
    std::function<void()> MakeControlling() const {
        std::string name = slaveName;
        return [name] {
            NoCoreFiles();
            int fd = open(name.c_str(), O_RDWR);
            if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(121);
            close(fd);
        };
    }

    void Pump() {
        for (;;) {
            pollfd ready = {master, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0) break;
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            drawn.append(buffer, static_cast<size_t>(got));
        }
        for (size_t at = drawn.find("\x1B[6n", answered); at != std::string::npos;
             at = drawn.find("\x1B[6n", answered)) {
            answered = at + 4;
            const char answer[] = "\x1B[5;1R";
            if (write(master, answer, sizeof answer - 1) < 0) break;
        }
    }

    termios Now() const {
        termios now = {};
        tcgetattr(slave, &now);
        return now;
    }
};

const std::vector<std::string> kTerminalEnv = {"TERM=xterm", "LC_ALL=C.UTF-8"};

// The run, drawing on the terminal, waits in the opening of the user file.
bool WaitingInOpenOnTheTerminal(RunPty& pty, int pid) {
    return WaitUntil(
               [&] {
                   return Ended(pid) || (pty.drawn.find("Ascii bulletins") != std::string::npos &&
                                         WaitingInOpen(pid));
               },
               [&] { pty.Pump(); }) &&
           !Ended(pid);
}

struct Ending {
    int signal;
    const char* name;
};

void PrintTo(const Ending& c, std::ostream* out) {
    *out << c.name;
}

class EndingSignal : public ::testing::TestWithParam<Ending> {};

// A signal that ends the process by its default action, while the run has
// the terminal with its own settings (no echo, no Ctrl-Z): the process
// still dies of it, and the terminal has the settings it had before.
TEST_P(EndingSignal, LeavesTheTerminalAsFound) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals and terminals";
    const Ending c = GetParam();
    RunPty pty;
    ASSERT_TRUE(pty.Open());
    ASSERT_NE(pty.found.c_lflag & ECHO, 0u);
    Board board;
    SetUpBoard(board);
    const HeldStep held = HoldInTheLookup(board);
    ASSERT_TRUE(held.Made());
    bool reached = false, ended = false;
    termios during = {};
    RunHooks hooks;
    hooks.inChild = pty.MakeControlling();
    hooks.started = [&](int pid) {
        reached = WaitingInOpenOnTheTerminal(pty, pid);
        if (!reached) return;
        during = pty.Now();
        kill(pid, c.signal);
        ended = WaitUntil([&] { return Ended(pid); }, [&] { pty.Pump(); });
        if (!ended) LetTheLookupGoOn(held.Pipe());
    };
    Board::Started started = board.Start(kTerminalEnv, hooks);
    RunResult run = Board::Finish(started);
    ASSERT_TRUE(reached) << "the run did not wait in the user lookup: " << run.status;
    EXPECT_TRUE(ended);
    EXPECT_EQ(during.c_lflag & ECHO, 0u) << "the run had not taken the terminal";
    EXPECT_EQ(run.status, 128 + c.signal);
    termios after = pty.Now();
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo is off after " << c.name;
    EXPECT_EQ(after.c_cc[VSUSP], pty.found.c_cc[VSUSP]) << "Ctrl-Z is off after " << c.name;
    EXPECT_TRUE(SameSettings(after, pty.found)) << c.name;
}

// The faults a sanitizer takes for itself (SIGSEGV, SIGBUS, SIGFPE) are
// tested on the terminal layer alone, where the test can see who came first.
INSTANTIATE_TEST_SUITE_P(Endings, EndingSignal,
                         ::testing::Values(Ending{SIGUSR1, "SIGUSR1"}, Ending{SIGUSR2, "SIGUSR2"},
                                           Ending{SIGALRM, "SIGALRM"},
                                           Ending{SIGVTALRM, "SIGVTALRM"},
                                           Ending{SIGPROF, "SIGPROF"}, Ending{SIGIO, "SIGIO"},
                                           Ending{SIGXCPU, "SIGXCPU"}, Ending{SIGSYS, "SIGSYS"},
                                           Ending{SIGTRAP, "SIGTRAP"}, Ending{SIGABRT, "SIGABRT"},
                                           Ending{SIGRTMIN, "SIGRTMIN"},
                                           Ending{SIGRTMAX, "SIGRTMAX"}),
                         [](const auto& info) { return std::string(info.param.name + 3); });

// The run is broken while its terminal takes no output (Ctrl-S, or a remote
// session that froze): the write it waits in must not hold it for good. It
// ends with 255 while the output is still stopped, keeps what it wrote,
// and leaves the terminal's settings as found.
TEST(Endings, ABreakEndsARunWhoseTerminalTakesNoOutput) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals and terminals";
    RunPty pty;
    ASSERT_TRUE(pty.Open());
    Board board;
    SetUpBoard(board);
    const HeldStep held = HoldInTheLookup(board);
    ASSERT_TRUE(held.Made());
    bool reached = false, stuck = false, endedWhileStopped = false;
    RunHooks hooks;
    hooks.inChild = pty.MakeControlling();
    hooks.started = [&](int pid) {
        if (!WaitingInOpenOnTheTerminal(pty, pid)) return;
        reached = true;
        // Output stopped; the run goes on to its next status line and waits there.
        ASSERT_EQ(tcflow(pty.slave, TCOOFF), 0);
        // The hold ends as soon as it began: the run opens the user file.
        const int writer = WriterOnceRead(held.Pipe(), pid);
        if (writer >= 0) close(writer);
        stuck = writer >= 0 && WaitUntil([&] {
                    return Ended(pid) || (State(pid) == 'S' && SleepsIn(pid) != kFifoOpen);
                }) &&
                !Ended(pid);
        if (!stuck) return;
        kill(pid, SIGTERM);
        endedWhileStopped = WaitUntil([&] { return Ended(pid); });
        tcflow(pty.slave, TCOON);
        LetTheLookupGoOn(held.Pipe());
        WaitUntil([&] { return Ended(pid); }, [&] { pty.Pump(); });
    };
    Board::Started started = board.Start(kTerminalEnv, hooks);
    RunResult run = Board::Finish(started);
    ASSERT_TRUE(reached) << "the run did not wait in the user lookup: " << run.status;
    ASSERT_TRUE(stuck) << "the run did not wait on the terminal: " << run.status;
    EXPECT_TRUE(endedWhileStopped) << "the break waited for the terminal to take output again";
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    ExpectStoppedInTheLookup(board);
    EXPECT_TRUE(SameSettings(pty.Now(), pty.found));
}

}  // namespace
}  // namespace zephr::test

// The terminal layer on a pseudo-terminal of its own: a child process takes
// it as its controlling terminal, the test answers the cursor query on the
// other side, and the child reports what it found and how the terminal's
// settings went: no echo while open, the settings found once closed, also
// when the terminal is opened twice, also when a signal ends the child, and
// a break cuts the wait for the cursor query's answer short.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "platform/process.h"
#include "platform/terminal.h"
#include "tests/support/pty.h"

// The terminal layer's tcsetattr, made to fail with kSetError the next
// gSetsToFail times, as a signal arriving in it (EINTR) or a terminal that
// refuses (EIO) would make it.
int gSetsToFail = 0;
int gSetError = 0;

extern "C" int tcsetattr(int fd, int actions, const termios* settings) {
    if (gSetsToFail > 0) {
        --gSetsToFail;
        errno = gSetError;
        return -1;
    }
    using Real = int (*)(int, int, const termios*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "tcsetattr"));
    return real(fd, actions, settings);
}

namespace zephr::platform {
namespace {

using test::Pty;
using test::SameSettings;

struct Report {
    int column, row;
    bool echoWhileOpen, echoCtlWhileOpen, settingsBack;
};

// In the child: the pseudo-terminal becomes the controlling terminal.
[[noreturn]] void RunChild(const char* slaveName, int reportFd) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setsid();
    int slave = open(slaveName, O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
    termios found;
    tcgetattr(slave, &found);
    Report report{};
    for (int round = 0; round < 2; ++round) {  // tests open the console more than once
        TerminalStart start = OpenTerminal();
        report.column = start.column;
        report.row = start.row;
    }
    termios during;
    tcgetattr(slave, &during);
    report.echoWhileOpen = (during.c_lflag & ECHO) != 0;
    report.echoCtlWhileOpen = (during.c_lflag & ECHOCTL) != 0;
    TerminalPut(1, 7, 0xFE, 15, false, 1);
    TerminalCursor(3, 7);
    CloseTerminal();
    termios after;
    tcgetattr(slave, &after);
    report.settingsBack = SameSettings(found, after);
    if (write(reportFd, &report, sizeof report) != sizeof report) _exit(3);
    _exit(0);
}

// On the master side: answers each cursor query and keeps what the child
// drew; the child's wait status goes to *status when asked for.
std::string ServeTerminal(int master, pid_t child, const std::string& answer,
                          int* status = nullptr) {
    std::string drawn;
    for (;;) {
        pollfd wait = {master, POLLIN, 0};
        if (poll(&wait, 1, 100) > 0) {
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) break;  // the child closed its side
            size_t before = drawn.size();
            drawn.append(buffer, static_cast<size_t>(got));
            for (size_t at = drawn.find("\x1B[6n", before > 3 ? before - 3 : 0);
                 at != std::string::npos; at = drawn.find("\x1B[6n", at + 4))
                if (write(master, answer.data(), answer.size()) < 0) break;
        } else if (waitpid(child, status, WNOHANG) == child) {
            return drawn;
        }
    }
    waitpid(child, status, 0);
    return drawn;
}

TEST(TerminalTty, OpensWithoutEchoAtTheReportedCursorAndPutsTheSettingsBack) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    std::string slaveName = ptsname(master);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) RunChild(slaveName.c_str(), report[1]);
    close(report[1]);
    std::string drawn = ServeTerminal(master, child, "\x1B[7;3R");
    Report got{};
    ASSERT_EQ(read(report[0], &got, sizeof got), static_cast<ssize_t>(sizeof got))
        << "the child failed";
    close(report[0]);
    close(master);
    EXPECT_EQ(got.column, 3);
    EXPECT_EQ(got.row, 7);
    EXPECT_FALSE(got.echoWhileOpen);
    EXPECT_FALSE(got.echoCtlWhileOpen);
    EXPECT_TRUE(got.settingsBack);
    // The mark drawn at column 1 of row 7 in white on blue, the cursor put
    // at column 3, and the terminal left with attributes off and the cursor shown.
    EXPECT_NE(drawn.find("\x1B[0;97;44m\xE2\x96\xA0"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.substr(drawn.size() - 10), "\x1B[0m\x1B[?25h");
}

// What a child that opened the terminal in some setting reports: how long
// the opening took.
struct OpenReport {
    long openedInMs;
};

enum class Setting { NeverAnswers, DumbTerminal, InTheBackground };

// In the child: the pseudo-terminal as its terminal, then the terminal
// opened, a mark drawn and the terminal closed, in the setting asked for.
[[noreturn]] void RunChildIn(Setting setting, const char* slaveName, int reportFd) {
    setenv("TERM", setting == Setting::DumbTerminal ? "dumb" : "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setsid();
    int slave = open(slaveName, O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
    if (setting == Setting::InTheBackground) {
        // A run started with `&`: a process group the terminal does not serve.
        pid_t background = fork();
        if (background != 0) {
            int status = 0;
            waitpid(background, &status, 0);
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 5);
        }
        if (setpgid(0, 0) != 0 || tcgetpgrp(slave) == getpgrp()) _exit(4);
    }
    timespec start, opened;
    clock_gettime(CLOCK_MONOTONIC, &start);
    OpenTerminal();
    clock_gettime(CLOCK_MONOTONIC, &opened);
    TerminalPut(1, 7, 0xFE, 15, false, 1);
    TerminalFlush();
    CloseTerminal();
    OpenReport report{(opened.tv_sec - start.tv_sec) * 1000 +
                      (opened.tv_nsec - start.tv_nsec) / 1000000};
    if (write(reportFd, &report, sizeof report) != sizeof report) _exit(3);
    _exit(0);
}

struct OpenOutcome {
    bool reported = false;  // the child ended with its report within the time allowed
    OpenReport report{};
    std::string drawn;
};

// Runs the child in its setting, never answering the cursor query, and
// reads what it draws; a child still there after five seconds is killed.
OpenOutcome OpenIn(Setting setting) {
    OpenOutcome outcome;
    Pty pty;
    if (!pty.Open()) return outcome;
    int report[2];
    if (pipe(report) != 0) return outcome;
    pid_t child = fork();
    if (child == 0) RunChildIn(setting, pty.slaveName.c_str(), report[1]);
    close(report[1]);
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int status = -1;
    for (bool ended = false; !ended;) {
        pollfd wait = {pty.master, POLLIN, 0};
        if (poll(&wait, 1, 10) > 0) {
            char buffer[4096];
            ssize_t got = read(pty.master, buffer, sizeof buffer);
            if (got > 0) outcome.drawn.append(buffer, static_cast<size_t>(got));
        }
        ended = waitpid(child, &status, WNOHANG) == child;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (!ended && now.tv_sec - start.tv_sec >= 5) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ended = true;
        }
    }
    outcome.reported = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                       read(report[0], &outcome.report, sizeof outcome.report) ==
                           static_cast<ssize_t>(sizeof outcome.report);
    close(report[0]);
    return outcome;
}

// A terminal that never answers the cursor query costs the half second the
// answer is waited for, and the run goes on.
TEST(TerminalTty, ATerminalThatNeverAnswersCostsAtMostHalfASecond) {
    OpenOutcome outcome = OpenIn(Setting::NeverAnswers);
    ASSERT_TRUE(outcome.reported) << "the child hung or failed";
    EXPECT_LT(outcome.report.openedInMs, 1000);
    EXPECT_NE(outcome.drawn.find("\x1B[6n"), std::string::npos) << outcome.drawn;
    EXPECT_NE(outcome.drawn.find("\xE2\x96\xA0"), std::string::npos) << "the mark is drawn";
}

// A terminal that takes no escape sequences, and one the run does not own
// (it runs in the background): nothing is drawn, nothing asked.
TEST(TerminalTty, NothingIsDrawnOnADumbTerminalNorFromTheBackground) {
    for (Setting setting : {Setting::DumbTerminal, Setting::InTheBackground}) {
        SCOPED_TRACE(setting == Setting::DumbTerminal ? "TERM=dumb" : "in the background");
        OpenOutcome outcome = OpenIn(setting);
        ASSERT_TRUE(outcome.reported) << "the child hung or failed";
        EXPECT_EQ(outcome.drawn, "");
    }
}

// In the child: a session of its own with the pseudo-terminal as its terminal.
void TakeTerminal(const char* slaveName) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setsid();
    int slave = open(slaveName, O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
}

struct Ending {
    int number;
    const char* name;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

// The child opens the terminal and dies of the signal. 'h' first when
// someone else (a sanitizer) handles the signal already: the terminal layer
// leaves it alone then, and the child just closes the terminal.
[[noreturn]] void RunChildToSignal(const char* slaveName, int reportFd, int number) {
    rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    TakeTerminal(slaveName);
    struct sigaction before = {};
    sigaction(number, nullptr, &before);
    char taken = before.sa_handler == SIG_DFL && (before.sa_flags & SA_SIGINFO) == 0 ? 'o' : 'h';
    OpenTerminal();
    TerminalPut(1, 7, 0xFE, 15, false, 1);
    TerminalFlush();
    if (write(reportFd, &taken, 1) != 1) _exit(3);
    if (taken == 'h') {
        CloseTerminal();
        _exit(0);
    }
    raise(number);
    _exit(4);  // not reached: the signal ends the process
}

class EndingSignal : public ::testing::TestWithParam<Ending> {};

// Every signal whose default action ends the process: the child dies of it
// as it would have, and the terminal has the settings it had before (echo
// and Ctrl-Z back) and attributes off, the cursor shown.
TEST_P(EndingSignal, EndsTheProcessWithTheTerminalAsFound) {
    const Ending ending = GetParam();
    Pty pty;
    ASSERT_TRUE(pty.Open());
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    if (child == 0) RunChildToSignal(pty.slaveName.c_str(), report[1], ending.number);
    close(report[1]);
    int status = 0;
    std::string drawn = ServeTerminal(pty.master, child, "\x1B[7;3R", &status);
    char taken = 0;
    ASSERT_EQ(read(report[0], &taken, 1), 1) << "the child failed";
    close(report[0]);
    if (taken == 'h') GTEST_SKIP() << ending.name << " is handled by someone who came first";
    ASSERT_TRUE(WIFSIGNALED(status)) << ending.name << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), ending.number);
    termios after = {};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo off after " << ending.name;
    EXPECT_EQ(after.c_cc[VSUSP], pty.found.c_cc[VSUSP]) << "Ctrl-Z off after " << ending.name;
    EXPECT_TRUE(SameSettings(after, pty.found)) << ending.name;
    EXPECT_NE(drawn.find("\x1B[0m\x1B(B\x1B[?25h"), std::string::npos) << drawn;
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTty, EndingSignal,
    ::testing::Values(Ending{SIGUSR1, "SIGUSR1"}, Ending{SIGUSR2, "SIGUSR2"},
                      Ending{SIGALRM, "SIGALRM"}, Ending{SIGVTALRM, "SIGVTALRM"},
                      Ending{SIGPROF, "SIGPROF"}, Ending{SIGIO, "SIGIO"},
#ifdef SIGPWR
                      Ending{SIGPWR, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
                      Ending{SIGSTKFLT, "SIGSTKFLT"},
#endif
                      Ending{SIGXCPU, "SIGXCPU"}, Ending{SIGSYS, "SIGSYS"},
                      Ending{SIGTRAP, "SIGTRAP"}, Ending{SIGABRT, "SIGABRT"},
                      Ending{SIGBUS, "SIGBUS"}, Ending{SIGFPE, "SIGFPE"}, Ending{SIGILL, "SIGILL"},
                      Ending{SIGSEGV, "SIGSEGV"}, Ending{SIGRTMIN, "SIGRTMIN"},
                      Ending{SIGRTMIN + 1, "SIGRTMIN1"}, Ending{SIGRTMAX, "SIGRTMAX"}),
    [](const auto& info) { return std::string(info.param.name + 3); });

// What /proc says of a process: its scheduler state ('S' while it sleeps in
// a call) and how often it went to sleep so far.
std::string ProcFile(pid_t pid, const char* name) {
    std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return "";
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return text;
}

char State(pid_t pid) {
    std::string stat = ProcFile(pid, "stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

long Sleeps(pid_t pid) {
    std::string status = ProcFile(pid, "status");
    size_t at = status.find("voluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : atol(status.c_str() + at + 24);
}

// Drains what the child drew; true once the cursor query is among it.
bool DrainUntilQuery(int master, std::string& drawn) {
    pollfd wait = {master, POLLIN, 0};
    if (poll(&wait, 1, 1) > 0) {
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) drawn.append(buffer, static_cast<size_t>(got));
    }
    return drawn.find("\x1B[6n") != std::string::npos;
}

struct QueryReport {
    int column, row;
    bool breakNoted;
};

[[noreturn]] void RunChildBrokenInQuery(const char* slaveName, int reportFd, int goFd) {
    TakeTerminal(slaveName);
    StartProcess();
    TerminalStart start = OpenTerminal();
    char go = 0;
    if (read(goFd, &go, 1) != 1) _exit(3);
    QueryReport report{start.column, start.row, BreakPending()};
    if (write(reportFd, &report, sizeof report) != sizeof report) _exit(3);
    CloseTerminal();
    _exit(0);
}

bool Gone(pid_t child) {
    char state = State(child);
    return state == '?' || state == 'Z';
}

class BreakInQuery : public ::testing::TestWithParam<Ending> {};

// A break (Ctrl-C, or SIGTERM, which stops a run the same way) while the
// terminal layer waits for the answer to its cursor query ends the wait:
// the answer, sent only once the child sleeps again after the break, is not
// taken, and the break is still there for the run to act on at its next
// console write.
TEST_P(BreakInQuery, EndsTheWaitForTheCursorAnswer) {
    if (ProcFile(getpid(), "status").empty()) GTEST_SKIP() << "needs /proc to follow the child";
    const Ending ending = GetParam();
    Pty pty;
    ASSERT_TRUE(pty.Open());
    int report[2], go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) RunChildBrokenInQuery(pty.slaveName.c_str(), report[1], go[0]);
    close(report[1]);
    close(go[0]);
    std::string drawn;
    // The query is out and the child sleeps: in the wait for the answer.
    bool asked = false;
    for (int i = 0; i < 20000 && !asked; ++i)
        asked = DrainUntilQuery(pty.master, drawn) && State(child) == 'S';
    ASSERT_TRUE(asked) << "no cursor query: " << drawn;
    long sleptBefore = Sleeps(child);
    kill(child, ending.number);
    bool sleepsAgain = false;
    for (int i = 0; i < 20000 && !sleepsAgain && !Gone(child); ++i) {
        DrainUntilQuery(pty.master, drawn);
        sleepsAgain = State(child) == 'S' && Sleeps(child) > sleptBefore;
    }
    EXPECT_TRUE(sleepsAgain) << "the child did not outlive " << ending.name;
    ASSERT_EQ(write(pty.master, "\x1B[7;3R", 6), 6);
    {
        struct sigaction ignore = {}, before = {};  // a child that is gone must not end the test
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &before);
        if (write(go[1], "g", 1) != 1) ADD_FAILURE() << "the child is gone";
        sigaction(SIGPIPE, &before, nullptr);
    }
    QueryReport got{};
    ssize_t length = -1;
    for (bool ready = false; !ready;) {
        pollfd wait = {report[0], POLLIN, 0};
        ready = poll(&wait, 1, 10) > 0;
        if (ready) length = read(report[0], &got, sizeof got);
        DrainUntilQuery(pty.master, drawn);
    }
    close(report[0]);
    close(go[1]);
    ServeTerminal(pty.master, child, "");
    ASSERT_EQ(length, static_cast<ssize_t>(sizeof got)) << "the child failed";
    EXPECT_TRUE(got.breakNoted);
    // No answer taken: the cursor is taken to be in the bottom row, column 1.
    EXPECT_EQ(got.column, 1);
    EXPECT_EQ(got.row, 25);
    termios after = {};
    ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
    EXPECT_TRUE(SameSettings(after, pty.found));
}

INSTANTIATE_TEST_SUITE_P(TerminalTty, BreakInQuery,
                         ::testing::Values(Ending{SIGINT, "SIGINT"}, Ending{SIGTERM, "SIGTERM"}),
                         [](const auto& info) { return std::string(info.param.name + 3); });

// The run's end puts the settings back even when a signal cuts the call
// short; a terminal that refuses them is said on standard error, where the
// sysop reads what to do.
struct FailedRestore {
    int error;
    bool echoBack;
    const char* said;
};

class LastRestore : public ::testing::TestWithParam<FailedRestore> {};

TEST_P(LastRestore, IsTriedAgainAfterASignalAndSaidWhenItFails) {
    const FailedRestore c = GetParam();
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slaveName = ptsname(master);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    pid_t child = fork();
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        setsid();
        int slave = open(slaveName.c_str(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
        dup2(errors[1], STDERR_FILENO);
        OpenTerminal();
        gSetError = c.error;
        gSetsToFail = 1;
        EndProcess(0);
    }
    close(errors[1]);
    int status = -1;
    ServeTerminal(master, child, "\x1B[1;1R", &status);
    std::string said(512, '\0');
    const ssize_t got = read(errors[0], said.data(), said.size());
    said.resize(got > 0 ? static_cast<size_t>(got) : 0);
    close(errors[0]);
    termios after;
    ASSERT_EQ(tcgetattr(master, &after), 0);
    close(master);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ((after.c_lflag & ECHO) != 0, c.echoBack);
    EXPECT_EQ(said, c.said);
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTty, LastRestore,
    ::testing::Values(FailedRestore{EINTR, true, ""},
                      FailedRestore{EIO, false,
                                    "zephr: the terminal's settings could not be put back, so "
                                    "typed keys may not show: type stty sane and Enter\n"}),
    [](const auto& info) { return std::string(info.param.error == EINTR ? "EINTR" : "EIO"); });

}  // namespace
}  // namespace zephr::platform

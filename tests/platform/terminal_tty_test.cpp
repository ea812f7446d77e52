// The terminal layer on a pseudo-terminal of its own: a child process takes
// it as its controlling terminal, the test answers the cursor query on the
// other side, and the child reports what it found and how the terminal's
// settings went: no echo while open, the settings found once closed, also
// when the terminal is opened twice.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/terminal.h"

namespace zephr::platform {
namespace {

struct Report {
    int column, row;
    bool echoWhileOpen, echoCtlWhileOpen, settingsBack;
};

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::string(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
               std::string(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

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

// On the master side: answers each cursor query and keeps what the child drew.
std::string ServeTerminal(int master, pid_t child, const std::string& answer) {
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
        } else if (waitpid(child, nullptr, WNOHANG) == child) {
            return drawn;
        }
    }
    waitpid(child, nullptr, 0);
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

}  // namespace
}  // namespace zephr::platform

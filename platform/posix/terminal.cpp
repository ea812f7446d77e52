// The screen on a POSIX host: the process's controlling terminal, never the
// standard output (which may be redirected), driven by ANSI escape
// sequences (terminal_screen.h). With no terminal to draw on (cron, a
// service, a test, a run in the background, TERM=dumb) nothing is drawn and
// the run is otherwise the same.
//
// While the run has the terminal it is set not to echo: typed keys would
// land on the screen behind the console's back (they wait for the shell
// instead), and the console itself shows a break as "^C". A break does not
// discard output on its way, and Ctrl-Z does not suspend the run. The
// settings found are put back at the end, also when a signal ends the run.
#include "platform/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/terminal_map.h"
#include "platform/posix/terminal_screen.h"

namespace zephr::platform {

namespace {

// How long the terminal may take to say where its cursor is. A local
// terminal answers within a millisecond or two, one over a slow link takes
// its round trip; one that never answers costs the run no more than this.
constexpr int kAnswerWaitMs = 500;

// Signals that end the run without its own end; the terminal is put back first.
constexpr int kEndingSignals[] = {SIGHUP, SIGTERM, SIGQUIT};

int gTerminal = -1;
termios gFound;  // the terminal's settings at start
TerminalScreen gScreen;

bool Ready() {
    return gTerminal >= 0;
}

// Each flush in one write, looped over short writes and breaks. A terminal
// that went away (hung up) gets nothing more: the run goes on without it.
void WriteToTerminal(const uint8_t* bytes, int count) {
    while (count > 0 && Ready()) {
        ssize_t put = write(gTerminal, bytes, static_cast<size_t>(count));
        if (put > 0) {
            bytes += put;
            count -= static_cast<int>(put);
        } else if (put == 0 || errno != EINTR) {
            tcsetattr(gTerminal, TCSANOW, &gFound);
            close(gTerminal);
            gTerminal = -1;
        }
    }
}

// Only a terminal this process owns: not when it runs in the background,
// and not one that does not understand escape sequences.
int OpenOwnTerminal() {
    const char* term = getenv("TERM");
    if (term != nullptr && strcmp(term, "dumb") == 0) return -1;
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!isatty(fd) || tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &gFound) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

termios RunSettings(const termios& found) {
    termios run = found;
    run.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
#ifdef ECHOCTL
    run.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
#endif
    run.c_lflag |= NOFLSH;
    run.c_cc[VSUSP] = _POSIX_VDISABLE;
#ifdef VDSUSP
    run.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    return run;
}

int MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                            (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Asks the terminal where its cursor is (ESC "[6n"), reading the answer in
// non-canonical mode for a short while. Keys typed ahead of the answer are
// lost. Leaves row and column 0 when no answer comes.
void AskCursor(const termios& run, int& row, int& column) {
    termios raw = run;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(gTerminal, TCSANOW, &raw) != 0) return;
    const uint8_t question[] = {0x1B, '[', '6', 'n'};
    WriteToTerminal(question, sizeof question);
    uint8_t answer[64];
    int got = 0;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (Ready() && !ParseCursorReport(answer, got, row, column)) {
        int left = kAnswerWaitMs - MillisecondsSince(start);
        if (left <= 0) break;
        pollfd wait = {gTerminal, POLLIN, 0};
        if (poll(&wait, 1, left) <= 0) continue;              // a break, or the time is up
        if (got == static_cast<int>(sizeof answer)) got = 0;  // typed ahead: not the answer
        ssize_t count = read(gTerminal, answer + got, sizeof answer - static_cast<size_t>(got));
        if (count > 0) got += static_cast<int>(count);
    }
    if (Ready()) tcsetattr(gTerminal, TCSANOW, &run);
}

void Size(int& columns, int& rows) {
    winsize size = {};
    columns = 0;
    rows = 0;
    if (ioctl(gTerminal, TIOCGWINSZ, &size) != 0) return;
    columns = size.ws_col;
    rows = size.ws_row;
}

// Leaves the terminal as found and dies of the signal as it would have.
// Only async-signal-safe calls; the scroll region is reset without moving
// the cursor, in case the signal came in the middle of a scroll.
void EndBySignal(int number) {
    // Cursor saved, region off, cursor back; attributes, character set, cursor shown.
    static const char kReset[] = "\0337\033[r\0338\033[0m\033(B\033[?25h";
    if (gTerminal >= 0) {
        ssize_t ignored = write(gTerminal, kReset, sizeof kReset - 1);
        (void)ignored;
        tcsetattr(gTerminal, TCSANOW, &gFound);
    }
    signal(number, SIG_DFL);
    raise(number);
}

void PutBackOnSignals() {
    for (int signal : kEndingSignals) {
        struct sigaction before = {};
        sigaction(signal, nullptr, &before);
        if (before.sa_handler != SIG_DFL) continue;  // ignored or handled: left as it is
        struct sigaction handler = {};
        handler.sa_handler = EndBySignal;
        sigemptyset(&handler.sa_mask);
        sigaction(signal, &handler, nullptr);
    }
}

}  // namespace

TerminalStart OpenTerminal() {
    TerminalStart start{1, 1, kFoundForeground, kFoundBackground};
    CloseTerminal();  // opened again (tests do): put back what was found the first time
    gTerminal = OpenOwnTerminal();
    if (!Ready()) return start;
    // Setting the terminal from a run that was put in the background must
    // not stop it.
    signal(SIGTTOU, SIG_IGN);
    PutBackOnSignals();
    termios run = RunSettings(gFound);
    tcsetattr(gTerminal, TCSANOW, &run);
    int column = 0, row = 0, columns = 0, rows = 0;
    AskCursor(run, row, column);
    Size(columns, rows);
    bool utf8 = LocaleIsUtf8(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
    StartScreen(gScreen, columns, rows, utf8, column, row, WriteToTerminal);
    start.column = gScreen.cursorColumn;
    start.row = gScreen.cursorRow;
    return start;
}

void TerminalPut(int column, int row, uint8_t glyph, uint8_t foreground, bool blink,
                 uint8_t background) {
    if (Ready()) ScreenPut(gScreen, column, row, glyph, foreground, blink, background);
}

void TerminalScroll(uint8_t foreground, uint8_t background) {
    if (Ready()) ScreenScroll(gScreen, foreground, background);
}

void TerminalClear(uint8_t foreground, uint8_t background) {
    if (Ready()) ScreenClear(gScreen, foreground, background);
}

void TerminalCursor(int column, int row) {
    if (!Ready()) return;
    ScreenCursor(gScreen, column, row);
    ScreenFlush(gScreen);
}

void TerminalBell() {
    if (Ready()) ScreenBell(gScreen);
}

void TerminalFlush() {
    if (Ready()) ScreenFlush(gScreen);
}

void CloseTerminal() {
    if (!Ready()) return;
    ScreenClose(gScreen);
    if (Ready()) tcsetattr(gTerminal, TCSANOW, &gFound);
    if (Ready()) close(gTerminal);
    gTerminal = -1;
}

}  // namespace zephr::platform

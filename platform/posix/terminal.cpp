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
// settings found are put back at the end, also when a signal ends the run:
// the breaks through the run's own end, every other signal that would end
// the process through a handler here that puts them back first.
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

#include "platform/common/terminal_map.h"
#include "platform/posix/terminal_screen.h"
#include "platform/process.h"

namespace zephr::platform {

namespace {

// How long the terminal may take to say where its cursor is. A local
// terminal answers within a millisecond or two, one over a slow link takes
// its round trip; one that never answers costs the run no more than this.
constexpr int kAnswerWaitMs = 500;

// How long a terminal that takes no more output (Ctrl-S, a remote session
// that froze) may hold up a run that is being broken.
constexpr int kStuckWaitMs = 500;

// Signals whose default action ends the process without the run's own end,
// besides the breaks (process.cpp) and SIGPIPE and SIGXFSZ (ignored there).
constexpr int kEndingSignals[] = {
    SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,  SIGXCPU,
    SIGSYS,    SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGILL, SIGSEGV,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

int gTerminal = -1;
termios gFound;  // the terminal's settings at start
TerminalScreen gScreen;
bool gNoLongWaits = false;  // the terminal is written without blocking

// The handlers of kEndingSignals run here, so that a stack overflow can still
// put the terminal back.
alignas(16) uint8_t gSignalStack[64 * 1024];

bool Ready() {
    return gTerminal >= 0;
}

// The settings found go back, the call made again when a signal cuts it
// short, which would leave the sysop's terminal without echo; false when the
// terminal refused them. Async-signal-safe.
bool PutSettingsBack() {
    while (tcsetattr(gTerminal, TCSANOW, &gFound) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Said below the screen, as the run's other lines: the sysop has to mend it.
constexpr char kNotPutBack[] =
    "zephr: the terminal's settings could not be put back, so typed keys may not show: "
    "type stty sane and Enter";

void SayNotPutBack() {
    KeepStandardErrorLine(reinterpret_cast<const uint8_t*>(kNotPutBack),
                          static_cast<int32_t>(sizeof kNotPutBack - 1));
}

void GiveUpTerminal() {
    if (!PutSettingsBack()) SayNotPutBack();
    close(gTerminal);
    gTerminal = -1;
}

// Once a break is on its way, no write to the terminal may block for good:
// the run must reach its end, which keeps what it wrote.
void StopLongWaits() {
    if (gNoLongWaits) return;
    int flags = fcntl(gTerminal, F_GETFL);
    if (flags >= 0 && fcntl(gTerminal, F_SETFL, flags | O_NONBLOCK) == 0) gNoLongWaits = true;
}

// Each flush in one write, looped over short writes and breaks. A terminal
// that went away (hung up), or that takes nothing for a while once the run
// is being broken, gets nothing more: the run goes on without it.
void WriteToTerminal(const uint8_t* bytes, int count) {
    while (count > 0 && Ready()) {
        if (BreakPending()) StopLongWaits();
        ssize_t put = write(gTerminal, bytes, static_cast<size_t>(count));
        if (put > 0) {
            bytes += put;
            count -= static_cast<int>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && gNoLongWaits) {
            pollfd wait = {gTerminal, POLLOUT, 0};
            if (poll(&wait, 1, kStuckWaitMs) > 0) continue;
        }
        GiveUpTerminal();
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
        if (BreakPending()) break;  // the run stops at its next console write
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
        // A terminal that takes no output must not keep the process alive.
        int flags = fcntl(gTerminal, F_GETFL);
        if (flags >= 0) fcntl(gTerminal, F_SETFL, flags | O_NONBLOCK);
        ssize_t ignored = write(gTerminal, kReset, sizeof kReset - 1);
        (void)ignored;
        if (!PutSettingsBack()) {
            static const char kLine[] = "\n";
            ignored = write(STDERR_FILENO, kNotPutBack, sizeof kNotPutBack - 1);
            ignored = write(STDERR_FILENO, kLine, 1);
        }
    }
    struct sigaction asFound = {};
    asFound.sa_handler = SIG_DFL;
    sigemptyset(&asFound.sa_mask);
    sigaction(number, &asFound, nullptr);
    // Blocked until the handler returns; a fault comes back at once.
    raise(number);
}

void PutBackOn(int number, const struct sigaction& handler) {
    struct sigaction before = {};
    if (sigaction(number, nullptr, &before) != 0) return;
    // Ignored, or handled by someone who came first (a sanitizer): left as it is.
    if (before.sa_handler != SIG_DFL || (before.sa_flags & SA_SIGINFO) != 0) return;
    sigaction(number, &handler, nullptr);
}

void PutBackOnSignals() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t own = {};
        own.ss_sp = gSignalStack;
        own.ss_size = sizeof gSignalStack;
        sigaltstack(&own, nullptr);
    }
    struct sigaction handler = {};
    handler.sa_handler = EndBySignal;
    handler.sa_flags = SA_ONSTACK;
    sigfillset(&handler.sa_mask);  // one signal at a time puts the terminal back
    for (int number : kEndingSignals) PutBackOn(number, handler);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) PutBackOn(number, handler);
}

}  // namespace

TerminalStart OpenTerminal() {
    TerminalStart start{1, 1, kFoundForeground, kFoundBackground};
    CloseTerminal();  // opened again (tests do): put back what was found the first time
    gTerminal = OpenOwnTerminal();
    gNoLongWaits = false;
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
    if (Ready() && !PutSettingsBack()) SayNotPutBack();
    if (Ready()) close(gTerminal);
    gTerminal = -1;
}

}  // namespace zephr::platform

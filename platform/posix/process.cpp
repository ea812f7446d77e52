#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/common/kept_lines.h"
#include "platform/common/process_end.h"
#include "platform/limits.h"

namespace zephr::platform {

namespace {

volatile sig_atomic_t gBreakNoted = 0;

void NoteBreak(int) {
    gBreakNoted = 1;
}

// Besides Ctrl-C, the polite ways to end a process (a service stopping, a
// session hanging up, Ctrl-\) stop the run as a break does: what it wrote
// is kept and the terminal put back.
constexpr int kPoliteEnds[] = {SIGTERM, SIGHUP, SIGQUIT};

// A run started with a standard descriptor closed would give that number to
// the first file it opens, and a stop message (or whatever a library writes
// to standard error) would land in that file. The null device holds the
// place; without one (a bare chroot), a directory does, which takes no writes.
void FillStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held < 0) held = open("/", O_RDONLY | O_DIRECTORY);
        if (held >= 0 && held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}

// No SA_RESTART: a break cuts short an open() or read() that waits, and the
// file layer reports it as one.
void CatchBreaks() {
    struct sigaction onBreak = {};
    onBreak.sa_handler = NoteBreak;
    sigemptyset(&onBreak.sa_mask);
    sigaction(SIGINT, &onBreak, nullptr);
    for (int number : kPoliteEnds) {
        struct sigaction found = {};
        sigaction(number, nullptr, &found);
        if (found.sa_handler == SIG_IGN) continue;  // started under nohup: stays ignored
        sigaction(number, &onBreak, nullptr);
    }
}

}  // namespace

void StartProcess() {
    FillStandardDescriptors();
    CatchBreaks();
    // A file-size limit or a closed pipe must fail the write, not kill the run.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

bool TakeBreak() {
    bool noted = gBreakNoted != 0;
    gBreakNoted = 0;
    return noted;
}

namespace {

// The text and its line end in one writev, so that lines of runs that share
// a log (a service's, cron's mail) do not mix; what a short write leaves
// goes after it. False when it did not go out whole.
bool WriteLine(int fd, const uint8_t* text, int32_t length) {
    static const char kLineEnd[] = "\n";
    iovec parts[2] = {{const_cast<uint8_t*>(text), static_cast<size_t>(length)},
                      {const_cast<char*>(kLineEnd), 1}};
    int first = 0;
    while (first < 2) {
        ssize_t put = writev(fd, parts + first, 2 - first);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        for (; first < 2 && static_cast<size_t>(put) >= parts[first].iov_len; ++first)
            put -= static_cast<ssize_t>(parts[first].iov_len);
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + put;
            parts[first].iov_len -= static_cast<size_t>(put);
        }
    }
    return true;
}

}  // namespace

void WriteStandardErrorLine(const uint8_t* text, int32_t length) {
    (void)WriteLine(STDERR_FILENO, text, length);
}

bool WriteStandardOutputLine(const uint8_t* text, int32_t length) {
    return WriteLine(STDOUT_FILENO, text, length);
}

namespace {

// A terminal that takes no output (Ctrl-S, a frozen session) holds the end
// of the run half a second at most, as it does the screen.
constexpr int kStuckWaitMs = 500;

bool StandardErrorTakesOutput() {
    pollfd wait = {STDERR_FILENO, POLLOUT, 0};
    return poll(&wait, 1, kStuckWaitMs) > 0;
}

}  // namespace

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

int32_t CurrentDirectory(uint8_t* into, int32_t capacity) {
    char directory[kCurrentDirectoryCapacity];
    if (getcwd(directory, sizeof directory) == nullptr) return 0;
    int32_t length = 0;
    for (; directory[length] != '\0' && length < capacity; ++length)
        into[length] = static_cast<uint8_t>(directory[length]);
    return length;
}

bool BreakPending() {
    return gBreakNoted != 0;
}

void ExitAfterTerminal(int status) {
    WriteKeptLines(StandardErrorTakesOutput);
    _exit(status);
}

bool CommandSwitchGiven(char) {
    return false;
}

const char* TestSetting(const char* name) {
    return getenv(name);
}

void HoldForTest(TestHold step) {
    const char* pipe =
        TestSetting(step == TestHold::CallersLog ? "ZEPHR_TEST_HOLD_LOG" : "ZEPHR_TEST_HOLD_USERS");
    if (pipe == nullptr) return;
    int fd = open(pipe, O_RDONLY | O_CLOEXEC);  // waits for the test's writer
    if (fd < 0) return;
    char bytes[64];
    while (!BreakPending() && (read(fd, bytes, sizeof bytes) > 0 || errno == EINTR)) {
    }
    close(fd);
}

}  // namespace zephr::platform

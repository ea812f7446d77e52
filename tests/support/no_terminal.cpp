// Every test binary lets go of the terminal it was started from, so that
// the console opened in a test never draws on it or changes its settings,
// and every test starts as a run without a terminal does. Runs of the real
// binary get a session of their own (Board::Run) for the same reason.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool LetGoOfTerminal() {
    if (getsid(0) == getpid()) return false;  // a session leader would hang up its session
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool done = ioctl(fd, TIOCNOTTY) == 0;
    close(fd);
    return done;
}

[[maybe_unused]] const bool kLetGo = LetGoOfTerminal();

}  // namespace

// Test support: a pseudo-terminal of 80 x 25 for a child. The test keeps the
// master and its own descriptor of the other side, to read the terminal's
// settings after the child is gone.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace zephr::test {

struct Pty {
    int master = -1;
    int slave = -1;
    std::string slaveName;
    termios found = {};  // the settings as the child finds them

    bool Open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        winsize size{25, 80, 0, 0};
        if (ioctl(master, TIOCSWINSZ, &size) != 0) return false;
        slaveName = ptsname(master);
        slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        return slave >= 0 && tcgetattr(slave, &found) == 0;
    }
    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// The settings a run changes and must put back: the mode flags and the
// control characters.
inline bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::string(reinterpret_cast<const char*>(a.c_cc), NCCS) ==
               std::string(reinterpret_cast<const char*>(b.c_cc), NCCS);
}

}  // namespace zephr::test

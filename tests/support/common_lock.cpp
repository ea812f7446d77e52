/*
 * Forks a child that takes a write lock on one byte of the file and keeps it while the object
 * lives. Two pipes join them: over one the child answers '1' or '0', and closing the other from
 * the destructor ends the child's read loop and so its lock.
 */
#include "tests/support/common_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"

namespace zephr::test {

namespace {

struct flock CommonByte(short type) {
    // The zeroing also leaves l_pid at 0, which F_OFD_SETLK requires.
    struct flock byte = {};
    byte.l_type = type;
    byte.l_whence = SEEK_SET;
    byte.l_start = platform::kCommonLockByte;
    byte.l_len = 1;
    return byte;
}

}  // namespace

CommonLockHolder::CommonLockHolder(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) != 0) return;
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        // A copy left open in the child would keep its own read below from ever seeing end of
        // file.
        close(release[1]);
        int fd = open(path.c_str(), O_RDWR);
        struct flock byte = CommonByte(F_WRLCK);
        char held = fd >= 0 && fcntl(fd, F_OFD_SETLK, &byte) == 0 ? '1' : '0';
        if (write(ready[1], &held, 1) != 1) _exit(1);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);  // the test let go, or ended
    }
    // With this copy closed, a child that dies unanswered gives end of file at once, not a
    // ten-second wait.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    struct pollfd answer = {ready[0], POLLIN, 0};
    char held = '0';
    if (pid_ > 0 && poll(&answer, 1, 10000) == 1 && read(ready[0], &held, 1) == 1)
        held_ = held == '1';
    close(ready[0]);
}

CommonLockHolder::~CommonLockHolder() {
    if (release_ >= 0) close(release_);
    if (pid_ <= 0) return;
    for (int waited = 0; waitpid(pid_, nullptr, WNOHANG) == 0; ++waited) {
        if (waited == 5000) {  // ms; it ends at once on the closed pipe
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            return;
        }
        usleep(1000);
    }
}

}  // namespace zephr::test

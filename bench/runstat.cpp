// Runs one command as the benchmark measures it and prints its wall-clock
// time in nanoseconds, its peak resident memory in KiB, its exit status and
// its user and system time in microseconds:
//
//   zephr_runstat [--pipe-to-cat] <command> [args...]
//
// The command runs in its own session (no terminal), with standard input
// from /dev/null and standard output thrown away; with --pipe-to-cat its
// output goes through a pipe into cat first, as in `grep ... | cat`.
// Being small, this process does not lift the child's peak memory, which
// Linux counts from before the exec as well.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

pid_t Spawn(char** argv, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(error));
        _exit(127);
    }
    return pid;
}

long long Microseconds(const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

struct Usage {
    long peakKib = 0;
    long long userUs = 0, systemUs = 0;
};

// Exit status of the child, or 128 + signal; its peak memory and times into used.
int Wait(pid_t pid, Usage& used) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    used.peakKib = usage.ru_maxrss;
    used.userUs = Microseconds(usage.ru_utime);
    used.systemUs = Microseconds(usage.ru_stime);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    bool pipeToCat = argc > 1 && std::strcmp(argv[1], "--pipe-to-cat") == 0;
    char** command = argv + (pipeToCat ? 2 : 1);
    if (*command == nullptr) {
        std::fprintf(stderr, "usage: %s [--pipe-to-cat] <command> [args...]\n", argv[0]);
        return 2;
    }
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    char catName[] = "cat";
    char* catArgv[] = {catName, nullptr};
    Usage used, catUsed;
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    if (pipeToCat) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return 127;
        pid_t first = Spawn(command, null, ends[1]);
        pid_t cat = Spawn(catArgv, ends[0], null);
        close(ends[0]);
        close(ends[1]);
        status = Wait(first, used);
        int catStatus = Wait(cat, catUsed);
        if (status == 0) status = catStatus;
    } else {
        status = Wait(Spawn(command, null, null), used);
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld %ld %d %lld %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
                used.peakKib, status, used.userUs, used.systemUs);
    return 0;
}

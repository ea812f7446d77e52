// Preloaded into a run of the real binary, this library stands in front of
// the libc calls the program makes on files. It numbers every call on a
// file of the board (not on the standard descriptors, the terminal, the
// test's own files or a coverage build's counts) and, as the environment
// asks, makes one of them fail with a chosen errno, come up short, or
// return 0; or makes every read and write short at random. Every numbered
// call can be written to a trace.
//
//   ZEPHR_FAULT_AT=N           the Nth call that passes the filters below (from 1)
//   ZEPHR_FAULT_KIND=K         fail (default), short, zero, shortthenfail, randomshort
//   ZEPHR_FAULT_ERRNO=E        EIO (default), ENOSPC, EACCES, EINTR, ... or a number
//   ZEPHR_FAULT_PATH=S         count only calls on a path that contains S
//   ZEPHR_FAULT_OPS=a,b        count only these calls (open, read, write, close, ...)
//   ZEPHR_FAULT_SEED=N         the seed of randomshort
//   ZEPHR_FAULT_COUNT_FILE=P   one line per numbered call: "N call size path[ fault]";
//                              the last N is how many calls the run made
//
// fail: the call is not made and returns -1 (NULL) with the errno; a close or
// closedir is made first, since Linux lets go of the descriptor whatever it
// reports. short: a read or write of n >= 2 bytes moves n / 2. zero: a read or
// write moves nothing and returns 0. shortthenfail: short, then every later
// numbered call fails. randomshort: each read and write of n >= 2 bytes moves
// between 1 and n bytes.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Kind { Fail, Short, Zero, ShortThenFail, RandomShort };
enum class Act { None, Fail, Short, Zero, Random };

constexpr int kMaxFds = 1024;
constexpr int kPathRoom = 256;
constexpr int kMaxDirs = 16;

struct Settings {
    bool ready = false;
    long at = 0;
    Kind kind = Kind::Fail;
    int error = EIO;
    char path[kPathRoom] = {};
    char ops[kPathRoom] = {};
    uint64_t random = 0;
    char screenDump[kPathRoom] = {};
    char countFile[kPathRoom] = {};
    int trace = -1;
};

Settings gSettings;
long gNumbered = 0;     // every call on a watched file
long gMatched = 0;      // those that pass the filters
bool gFailing = false;  // shortthenfail after its short call
char gFdPath[kMaxFds][kPathRoom];
bool gWatched[kMaxFds];
struct Dir {
    DIR* dir;
    char path[kPathRoom];
};
Dir gDirs[kMaxDirs];

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

#define REAL(name) static auto real = Next<decltype(&::name)>(#name)

int Errno(const char* text) {
    static const struct {
        const char* name;
        int value;
    } kNames[] = {{"EIO", EIO},
                  {"ENOSPC", ENOSPC},
                  {"EACCES", EACCES},
                  {"EINTR", EINTR},
                  {"ENETUNREACH", ENETUNREACH},
                  {"ECONNRESET", ECONNRESET},
                  {"EPERM", EPERM},
                  {"EROFS", EROFS},
                  {"EDQUOT", EDQUOT},
                  {"EFBIG", EFBIG},
                  {"ENOENT", ENOENT},
                  {"EBADF", EBADF},
                  {"ENXIO", ENXIO},
                  {"ESTALE", ESTALE},
                  {"EAGAIN", EAGAIN},
                  {"EMFILE", EMFILE},
                  {"ENOMEM", ENOMEM},
                  {"EISDIR", EISDIR}};
    for (const auto& entry : kNames)
        if (strcmp(entry.name, text) == 0) return entry.value;
    return atoi(text);
}

void Copy(char* into, const char* from) {
    if (from == nullptr) return;
    strncpy(into, from, kPathRoom - 1);
    into[kPathRoom - 1] = '\0';
}

Settings& Get() {
    Settings& s = gSettings;
    if (s.ready) return s;
    s.ready = true;
    if (const char* at = getenv("ZEPHR_FAULT_AT")) s.at = atol(at);
    if (const char* kind = getenv("ZEPHR_FAULT_KIND")) {
        if (strcmp(kind, "short") == 0) s.kind = Kind::Short;
        if (strcmp(kind, "zero") == 0) s.kind = Kind::Zero;
        if (strcmp(kind, "shortthenfail") == 0) s.kind = Kind::ShortThenFail;
        if (strcmp(kind, "randomshort") == 0) s.kind = Kind::RandomShort;
    }
    if (const char* error = getenv("ZEPHR_FAULT_ERRNO")) s.error = Errno(error);
    Copy(s.path, getenv("ZEPHR_FAULT_PATH"));
    Copy(s.ops, getenv("ZEPHR_FAULT_OPS"));
    if (const char* seed = getenv("ZEPHR_FAULT_SEED")) s.random = strtoull(seed, nullptr, 10);
    s.random = s.random * 2654435761u + 0x9E3779B97F4A7C15ull;
    Copy(s.screenDump, getenv("ZEPHR_SCREEN_DUMP"));
    Copy(s.countFile, getenv("ZEPHR_FAULT_COUNT_FILE"));
    if (s.countFile[0] != '\0') {
        static auto realOpen = Next<decltype(&::open)>("open");
        static auto realFcntl = Next<decltype(&::fcntl)>("fcntl");
        static auto realClose = Next<decltype(&::close)>("close");
        int fd = realOpen(s.countFile, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        // Out of the program's way: its descriptors keep the numbers they would have.
        int high = fd >= 0 ? realFcntl(fd, F_DUPFD_CLOEXEC, 900) : -1;
        if (high >= 0) {
            realClose(fd);
            fd = high;
        }
        s.trace = fd;
    }
    return s;
}

bool StartsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool EndsWith(const char* text, const char* suffix) {
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

// The terminal, the screen dump and the directories on its way, the trace,
// what the system and the sanitizers read for themselves, and the counts a
// coverage build writes as the program ends: none of them is the board's.
bool Watched(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    const Settings& s = Get();
    if (strcmp(path, "/dev/tty") == 0) return false;
    const char* const counts[] = {".gcda", ".profraw"};
    for (const char* suffix : counts)
        if (EndsWith(path, suffix)) return false;
    const char* const own[] = {s.screenDump, s.countFile};
    for (const char* mine : own) {
        if (mine[0] == '\0') continue;
        size_t n = strlen(path);
        if (strcmp(mine, path) == 0) return false;
        if (strncmp(mine, path, n) == 0 && (mine[n] == '/' || path[n - 1] == '/')) return false;
    }
    const char* const system[] = {"/proc/", "/sys/", "/etc/", "/usr/", "/lib"};
    for (const char* place : system)
        if (StartsWith(path, place)) return false;
    return true;
}

bool WatchedFd(int fd) {
    return fd > 2 && fd < kMaxFds && gWatched[fd];
}

void Watch(int fd, const char* path) {
    if (fd < 0 || fd >= kMaxFds) return;
    gWatched[fd] = true;
    Copy(gFdPath[fd], path);
}

void Forget(int fd) {
    if (fd >= 0 && fd < kMaxFds) gWatched[fd] = false;
}

bool OpListed(const char* op) {
    const char* list = Get().ops;
    if (list[0] == '\0') return true;
    size_t n = strlen(op);
    for (const char* at = list; (at = strstr(at, op)) != nullptr; at += n)
        if ((at == list || at[-1] == ',') && (at[n] == '\0' || at[n] == ',')) return true;
    return false;
}

bool Moves(const char* op) {
    return strcmp(op, "read") == 0 || strcmp(op, "write") == 0;
}

void Trace(const char* op, long size, const char* path, Act act) {
    const Settings& s = Get();
    if (s.trace < 0) return;
    static const char* const kActs[] = {"", " fail", " short", " zero", ""};
    char line[kPathRoom + 64];
    int n = snprintf(line, sizeof line, "%ld %s %ld %s%s\n", gNumbered, op, size, path,
                     kActs[static_cast<int>(act)]);
    if (n <= 0) return;
    REAL(write);
    (void)!real(s.trace, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
}

size_t gPart = 0;  // what the last short read or write moves

size_t RandomPart(size_t count) {
    uint64_t& r = gSettings.random;
    r ^= r << 13;
    r ^= r >> 7;
    r ^= r << 17;
    return 1 + static_cast<size_t>(r % count);
}

// Numbers one call on a watched file and says what happens to it.
Act Decide(const char* op, long size, const char* path) {
    Settings& s = Get();
    ++gNumbered;
    bool matches = OpListed(op) && (s.path[0] == '\0' || strstr(path, s.path) != nullptr);
    if (matches) ++gMatched;
    Act act = Act::None;
    if (s.kind == Kind::RandomShort) {
        if (Moves(op) && size >= 2) act = Act::Random;
    } else if (gFailing) {
        act = Act::Fail;
    } else if (matches && gMatched == s.at) {
        switch (s.kind) {
            case Kind::Fail:
                act = Act::Fail;
                break;
            case Kind::Zero:
                act = Moves(op) ? Act::Zero : Act::None;
                break;
            case Kind::Short:
            case Kind::ShortThenFail:
                act = Moves(op) && size >= 2 ? Act::Short : Act::None;
                break;
            case Kind::RandomShort:
                break;
        }
        if (s.kind == Kind::ShortThenFail) gFailing = true;
    }
    if (act == Act::Short) gPart = static_cast<size_t>(size) / 2;
    if (act == Act::Random) {
        gPart = RandomPart(static_cast<size_t>(size));
        act = gPart < static_cast<size_t>(size) ? Act::Short : Act::None;
    }
    Trace(op, size, path, act);
    return act;
}

template <class T>
T FailWith(T result) {
    errno = Get().error;
    return result;
}

bool TakesMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

template <class Open>
int Opened(const char* op, const char* path, Open open) {
    if (!Watched(path)) return open();
    if (Decide(op, 0, path) == Act::Fail) return FailWith(-1);
    int fd = open();
    if (fd >= 0) Watch(fd, path);
    return fd;
}

// A call on a path that opens nothing.
template <class Call>
int OnPath(const char* op, const char* path, Call call) {
    if (Watched(path) && Decide(op, 0, path) == Act::Fail) return FailWith(-1);
    return call();
}

// A call on a descriptor that neither moves bytes nor lets go of it.
template <class Call>
auto OnFd(const char* op, int fd, Call call) -> decltype(call()) {
    if (WatchedFd(fd) && Decide(op, 0, gFdPath[fd]) == Act::Fail)
        return FailWith<decltype(call())>(-1);
    return call();
}

template <class Move>
ssize_t Moved(const char* op, int fd, size_t count, Move move) {
    if (!WatchedFd(fd)) return move(count);
    Act act = Decide(op, static_cast<long>(count), gFdPath[fd]);
    if (act == Act::Fail) return FailWith<ssize_t>(-1);
    if (act == Act::Zero) return 0;
    return move(act == Act::None ? count : gPart);
}

template <class Close>
int Closed(int fd, Close close) {
    if (!WatchedFd(fd)) return close();
    Act act = Decide("close", 0, gFdPath[fd]);
    int result = close();
    Forget(fd);
    return act == Act::Fail ? FailWith(-1) : result;
}

const char* DirPath(DIR* dir) {
    for (const Dir& d : gDirs)
        if (d.dir == dir && dir != nullptr) return d.path;
    return nullptr;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    REAL(open);
    return Opened("open", path, [&] { return real(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    REAL(open64);
    return Opened("open", path, [&] { return real(path, flags, mode); });
}

int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    REAL(openat);
    return Opened("open", path, [&] { return real(dir, path, flags, mode); });
}

int openat64(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if (TakesMode(flags)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    REAL(openat64);
    return Opened("open", path, [&] { return real(dir, path, flags, mode); });
}

int __open_2(const char* path, int flags) {
    REAL(__open_2);
    return Opened("open", path, [&] { return real(path, flags); });
}

int __open64_2(const char* path, int flags) {
    REAL(__open64_2);
    return Opened("open", path, [&] { return real(path, flags); });
}

int creat(const char* path, mode_t mode) {
    REAL(creat);
    return Opened("open", path, [&] { return real(path, mode); });
}

int creat64(const char* path, mode_t mode) {
    REAL(creat64);
    return Opened("open", path, [&] { return real(path, mode); });
}

ssize_t read(int fd, void* into, size_t count) {
    REAL(read);
    return Moved("read", fd, count, [&](size_t n) { return real(fd, into, n); });
}

ssize_t write(int fd, const void* from, size_t count) {
    REAL(write);
    return Moved("write", fd, count, [&](size_t n) { return real(fd, from, n); });
}

ssize_t pread(int fd, void* into, size_t count, off_t at) {
    REAL(pread);
    return Moved("read", fd, count, [&](size_t n) { return real(fd, into, n, at); });
}

ssize_t pwrite(int fd, const void* from, size_t count, off_t at) {
    REAL(pwrite);
    return Moved("write", fd, count, [&](size_t n) { return real(fd, from, n, at); });
}

ssize_t pread64(int fd, void* into, size_t count, off64_t at) {
    REAL(pread64);
    return Moved("read", fd, count, [&](size_t n) { return real(fd, into, n, at); });
}

ssize_t pwrite64(int fd, const void* from, size_t count, off64_t at) {
    REAL(pwrite64);
    return Moved("write", fd, count, [&](size_t n) { return real(fd, from, n, at); });
}

int close(int fd) {
    REAL(close);
    return Closed(fd, [&] { return real(fd); });
}

off_t lseek(int fd, off_t offset, int whence) noexcept {
    REAL(lseek);
    return OnFd("lseek", fd, [&] { return real(fd, offset, whence); });
}

off64_t lseek64(int fd, off64_t offset, int whence) noexcept {
    REAL(lseek64);
    return OnFd("lseek", fd, [&] { return real(fd, offset, whence); });
}

int ftruncate(int fd, off_t length) noexcept {
    REAL(ftruncate);
    return OnFd("ftruncate", fd, [&] { return real(fd, length); });
}

int ftruncate64(int fd, off64_t length) noexcept {
    REAL(ftruncate64);
    return OnFd("ftruncate", fd, [&] { return real(fd, length); });
}

int fsync(int fd) {
    REAL(fsync);
    return OnFd("fsync", fd, [&] { return real(fd); });
}

int fdatasync(int fd) {
    REAL(fdatasync);
    return OnFd("fsync", fd, [&] { return real(fd); });
}

int flock(int fd, int operation) noexcept {
    REAL(flock);
    return OnFd("flock", fd, [&] { return real(fd, operation); });
}

// Every command the program may give passes its third argument as a long or a pointer.
int fcntl(int fd, int command, ...) {
    va_list args;
    va_start(args, command);
    long argument = va_arg(args, long);
    va_end(args);
    REAL(fcntl);
    int result = OnFd("fcntl", fd, [&] { return real(fd, command, argument); });
    if (result >= 0 && WatchedFd(fd) && (command == F_DUPFD || command == F_DUPFD_CLOEXEC))
        Watch(result, gFdPath[fd]);
    return result;
}

int fcntl64(int fd, int command, ...) {
    va_list args;
    va_start(args, command);
    long argument = va_arg(args, long);
    va_end(args);
    REAL(fcntl64);
    int result = OnFd("fcntl", fd, [&] { return real(fd, command, argument); });
    if (result >= 0 && WatchedFd(fd) && (command == F_DUPFD || command == F_DUPFD_CLOEXEC))
        Watch(result, gFdPath[fd]);
    return result;
}

int fstat(int fd, struct stat* info) noexcept {
    REAL(fstat);
    return OnFd("fstat", fd, [&] { return real(fd, info); });
}

int fstat64(int fd, struct stat64* info) noexcept {
    REAL(fstat64);
    return OnFd("fstat", fd, [&] { return real(fd, info); });
}

int stat(const char* path, struct stat* info) noexcept {
    REAL(stat);
    return OnPath("stat", path, [&] { return real(path, info); });
}

int stat64(const char* path, struct stat64* info) noexcept {
    REAL(stat64);
    return OnPath("stat", path, [&] { return real(path, info); });
}

int lstat(const char* path, struct stat* info) noexcept {
    REAL(lstat);
    return OnPath("lstat", path, [&] { return real(path, info); });
}

int lstat64(const char* path, struct stat64* info) noexcept {
    REAL(lstat64);
    return OnPath("lstat", path, [&] { return real(path, info); });
}

int fstatat(int dir, const char* path, struct stat* info, int flags) noexcept {
    REAL(fstatat);
    return OnPath("stat", path, [&] { return real(dir, path, info, flags); });
}

int fstatat64(int dir, const char* path, struct stat64* info, int flags) noexcept {
    REAL(fstatat64);
    return OnPath("stat", path, [&] { return real(dir, path, info, flags); });
}

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* info) noexcept {
    REAL(statx);
    return OnPath("stat", path, [&] { return real(dir, path, flags, mask, info); });
}

// The forms that binaries built against older headers call.
int __xstat(int version, const char* path, struct stat* info) noexcept {
    REAL(__xstat);
    return OnPath("stat", path, [&] { return real(version, path, info); });
}

int __xstat64(int version, const char* path, struct stat64* info) noexcept {
    REAL(__xstat64);
    return OnPath("stat", path, [&] { return real(version, path, info); });
}

int __lxstat(int version, const char* path, struct stat* info) noexcept {
    REAL(__lxstat);
    return OnPath("lstat", path, [&] { return real(version, path, info); });
}

int __lxstat64(int version, const char* path, struct stat64* info) noexcept {
    REAL(__lxstat64);
    return OnPath("lstat", path, [&] { return real(version, path, info); });
}

int __fxstat(int version, int fd, struct stat* info) noexcept {
    REAL(__fxstat);
    return OnFd("fstat", fd, [&] { return real(version, fd, info); });
}

int __fxstat64(int version, int fd, struct stat64* info) noexcept {
    REAL(__fxstat64);
    return OnFd("fstat", fd, [&] { return real(version, fd, info); });
}

int __fxstatat(int version, int dir, const char* path, struct stat* info, int flags) noexcept {
    REAL(__fxstatat);
    return OnPath("stat", path, [&] { return real(version, dir, path, info, flags); });
}

int __fxstatat64(int version, int dir, const char* path, struct stat64* info, int flags) noexcept {
    REAL(__fxstatat64);
    return OnPath("stat", path, [&] { return real(version, dir, path, info, flags); });
}

int access(const char* path, int mode) noexcept {
    REAL(access);
    return OnPath("access", path, [&] { return real(path, mode); });
}

int unlink(const char* path) noexcept {
    REAL(unlink);
    return OnPath("unlink", path, [&] { return real(path); });
}

int unlinkat(int dir, const char* path, int flags) noexcept {
    REAL(unlinkat);
    return OnPath("unlink", path, [&] { return real(dir, path, flags); });
}

// Traced by the name that is replaced.
int rename(const char* from, const char* to) noexcept {
    REAL(rename);
    return OnPath("rename", to, [&] { return real(from, to); });
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    REAL(renameat);
    return OnPath("rename", to, [&] { return real(fromDir, from, toDir, to); });
}

DIR* opendir(const char* path) {
    REAL(opendir);
    if (!Watched(path)) return real(path);
    if (Decide("opendir", 0, path) == Act::Fail) return FailWith<DIR*>(nullptr);
    DIR* dir = real(path);
    if (dir != nullptr)
        for (Dir& d : gDirs)
            if (d.dir == nullptr) {
                d.dir = dir;
                Copy(d.path, path);
                break;
            }
    return dir;
}

struct dirent* readdir(DIR* dir) {
    REAL(readdir);
    const char* path = DirPath(dir);
    if (path != nullptr && Decide("readdir", 0, path) == Act::Fail)
        return FailWith<struct dirent*>(nullptr);
    return real(dir);
}

struct dirent64* readdir64(DIR* dir) {
    REAL(readdir64);
    const char* path = DirPath(dir);
    if (path != nullptr && Decide("readdir", 0, path) == Act::Fail)
        return FailWith<struct dirent64*>(nullptr);
    return real(dir);
}

int closedir(DIR* dir) {
    REAL(closedir);
    const char* path = DirPath(dir);
    if (path == nullptr) return real(dir);
    Act act = Decide("closedir", 0, path);
    for (Dir& d : gDirs)
        if (d.dir == dir) d.dir = nullptr;
    int result = real(dir);
    return act == Act::Fail ? FailWith(-1) : result;
}

}  // extern "C"

// POSIX files in DOS terms. Backslashes separate directories, a name is
// found whatever its ASCII case, a drive letter stands for the folder set
// for it, and errno is translated into the DOS codes here and nowhere else.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/io_status.h"
#include "platform/limits.h"
#include "platform/process.h"

namespace zephr::platform {

namespace {

// A resolved name: the folder of its drive and the name after it
// (kResolvedPathCapacity, platform/limits.h).
struct Path {
    char text[kResolvedPathCapacity];
    bool directoryMissing;  // a directory on the way was not found
    int failure;            // a look on the way failed (0: none): the operation fails with it
};

// The DOS error of an errno; ENOENT is decided by the caller (2 or 3). An
// errno with no DOS meaning is a general failure: passed through as its own
// number it would read as another code (EINTR as "too many open files").
int TranslateErrno(int error) {
    switch (error) {
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
            return kAccessDenied;
        case EBADF:
            return kInvalidHandle;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EPIPE:
            return kDiskWriteError;
        case EROFS:
            return kWriteProtected;
        case ENXIO:
        case ENODEV:
        case ENOMEDIUM:
            return kDriveNotReady;
        default:
            return kGeneralFailure;  // EIO, ENETUNREACH, ECONNRESET, ESTALE, ...
    }
}

// The error of a call on a resolved name: a missing name whose directory
// was not found is a missing path.
int Failure(const Path& path, int error) {
    if (error == ENOENT && path.directoryMissing) return kPathNotFound;
    return TranslateErrno(error);
}

// A call that a signal cut short (one that waits: a pipe, a slow device) is
// made again, unless the signal was a break: errno EINTR is 4, which would
// otherwise pass as "too many open files". made() makes the call and says
// whether it succeeded; translate gives the code of any other errno.
template <class Call, class Translate>
int Retrying(Call made, Translate translate) {
    for (;;) {
        if (made()) return kIoOk;
        if (errno != EINTR) return translate(errno);
        if (BreakPending()) return kUserBreak;
    }
}

template <class Call>
int Retrying(Call made) {
    return Retrying(made, TranslateErrno);
}

// Every look on the way to a name is a file operation like any other: one
// that fails ends the operation with its code, and is never taken to mean
// that the name is not there (which would make the run create anew a file
// it could not see).
constexpr int kNotThere = -1;

// Only a name or a directory on its way that is not there is kNotThere.
int NotThereOrFailure(int error) {
    return error == ENOENT || error == ENOTDIR ? kNotThere : TranslateErrno(error);
}

// kIoOk when the name is there as written, kNotThere when it is not.
int LookAt(const char* path) {
    struct stat info;
    return Retrying([&] { return lstat(path, &info) == 0; }, NotThereOrFailure);
}

constexpr int kInterrupted = -2;

// The listing failed: EINTR has the listing read again from its start.
int ListingFailure(int error) {
    if (error == EINTR) return BreakPending() ? kUserBreak : kInterrupted;
    return error == ENOENT || error == ENOTDIR ? kNotThere : TranslateErrno(error);
}

// One pass of MatchCaseBlind over the directory's listing.
int MatchCaseBlindOnce(char* path, int offset) {
    char saved = offset > 0 ? path[offset - 1] : 0;
    const char* directory = ".";
    if (offset > 0) {
        path[offset - 1] = '\0';
        directory = offset == 1 ? "/" : path;
    }
    DIR* listing = opendir(directory);
    if (offset > 0) path[offset - 1] = saved;
    if (listing == nullptr) return ListingFailure(errno);
    const char* wanted = path + offset;
    char best[256] = {};
    for (;;) {
        errno = 0;
        dirent* entry = readdir(listing);
        if (entry == nullptr) break;
        if (strcasecmp(entry->d_name, wanted) != 0 || strlen(entry->d_name) != strlen(wanted))
            continue;
        if (best[0] == '\0' || strcmp(entry->d_name, best) < 0)
            strncpy(best, entry->d_name, sizeof best - 1);
    }
    int listed = errno == 0 ? kIoOk : ListingFailure(errno);
    // The directory is given back even when closedir says EINTR.
    if (closedir(listing) != 0 && listed == kIoOk && errno != EINTR) listed = ListingFailure(errno);
    if (listed != kIoOk) return listed;
    if (best[0] == '\0') return kNotThere;
    memcpy(path + offset, best, strlen(best));
    return kIoOk;
}

// Replaces the last component of path (starting at offset) by an entry of
// its directory that differs only in ASCII case; the smallest such name wins,
// so the choice does not depend on the directory's order. kNotThere when no
// entry matches.
int MatchCaseBlind(char* path, int offset) {
    for (;;)
        if (int found = MatchCaseBlindOnce(path, offset); found != kInterrupted) return found;
}

bool IsNullDevice(const uint8_t* name, int length) {
    int start = length;
    while (start > 0 && name[start - 1] != '\\' && name[start - 1] != '/') --start;
    return length - start == 3 &&
           strncasecmp(reinterpret_cast<const char*>(name + start), "NUL", 3) == 0;
}

// The folder a drive letter stands for: ZEPHR_DRIVE_C for C: or c:, as a
// DOS emulator mounts a host folder as a drive. nullptr when the name has
// no drive letter (ok false when it has one that stands for nothing).
const char* DriveFolder(const uint8_t* name, int length, bool& ok) {
    ok = true;
    if (length < 2 || name[1] != ':') return nullptr;
    uint8_t letter =
        name[0] >= 'a' && name[0] <= 'z' ? static_cast<uint8_t>(name[0] - 'a' + 'A') : name[0];
    if (letter < 'A' || letter > 'Z') return nullptr;
    char setting[] = "ZEPHR_DRIVE_?";
    setting[sizeof setting - 2] = static_cast<char>(letter);
    const char* folder = getenv(setting);
    ok = folder != nullptr && folder[0] != '\0';
    return ok ? folder : nullptr;
}

// DOS and Windows drop the blanks at the end of each file or directory
// name ("LASTCALL.BBS " is LASTCALL.BBS), so a blank left after a path in
// ZEPHR.CFG names the same file on all three. A name of blanks alone stays
// as it is. Returns the new end of the path.
int DropTrailingBlanks(char* path, int from, int end) {
    int out = from;
    for (int start = from; start < end;) {
        int stop = start;
        while (stop < end && path[stop] != '/') ++stop;
        int kept = stop;
        while (kept > start && path[kept - 1] == ' ') --kept;
        if (kept == start) kept = stop;
        memmove(path + out, path + start, static_cast<size_t>(kept - start));
        out += kept - start;
        if (stop < end) path[out++] = '/';
        start = stop + 1;
    }
    return out;
}

// The DOS name as a POSIX path. A byte 0 ends the name, as it does for DOS.
// The rest of a name with a drive letter is found under the drive's folder
// by the same rules; the folder itself is taken as it is set.
Path Resolve(const uint8_t* name, int length) {
    Path path{};
    if (IsNullDevice(name, length)) return strcpy(path.text, "/dev/null"), path;
    int out = 0;
    int from = 0;
    bool mapped = true;
    if (const char* folder = DriveFolder(name, length, mapped)) {
        size_t size = strlen(folder);
        if (size > kDriveFolderLimit) return path.failure = kPathNotFound, path;
        memcpy(path.text, folder, size);
        out = static_cast<int>(size);
        from = 2;
        path.text[out++] = '/';  // C:NAME is NAME in the drive's folder as well
    }
    if (!mapped) return path.failure = kInvalidDrive, path;
    const int walkFrom = out;
    for (int i = from; i < length && name[i] != 0 && out < kResolvedPathCapacity - 1; ++i)
        path.text[out++] = name[i] == '\\' ? '/' : static_cast<char>(name[i]);
    out = DropTrailingBlanks(path.text, walkFrom, out);
    path.text[out] = '\0';
    // Walk the components; each one missing as written may exist in another case.
    for (int start = walkFrom; start < out;) {
        int end = start;
        while (end < out && path.text[end] != '/') ++end;
        bool last = end == out;
        if (end > start) {
            char keep = path.text[end];
            path.text[end] = '\0';
            int found = LookAt(path.text);
            if (found == kNotThere) found = MatchCaseBlind(path.text, start);
            path.text[end] = keep;
            if (found != kIoOk && found != kNotThere) {
                path.failure = found;
                break;
            }
            if (found == kNotThere && !last) path.directoryMissing = true;
            if (found == kNotThere) break;
        }
        start = end + 1;
    }
    return path;
}

bool IsReadOnlyFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// DOS refuses to write to a file with its read-only attribute, whoever asks;
// here that attribute is a mode without any write bit.
int RefuseReadOnly(const char* path) {
    struct stat info;
    int code = Retrying([&] { return stat(path, &info) == 0; }, NotThereOrFailure);
    if (code == kNotThere) return kIoOk;  // the opening says what is missing
    if (code != kIoOk) return code;
    if (S_ISDIR(info.st_mode) || IsReadOnlyFile(info)) return kAccessDenied;
    return kIoOk;
}

int OpenPath(const Path& path, int flags, int* fd) {
    return Retrying([&] { return (*fd = open(path.text, flags | O_CLOEXEC, 0666)) >= 0; },
                    [&](int error) { return Failure(path, error); });
}

// What the system knows of an open descriptor: its kind and size.
int Status(int fd, struct stat* info) {
    return Retrying([&] { return fstat(fd, info) == 0; });
}

// Whether an open descriptor is a directory, which DOS never opens as a file.
int IsDirectory(int fd, bool* directory) {
    struct stat info;
    int code = Status(fd, &info);
    if (code == kIoOk) *directory = S_ISDIR(info.st_mode);
    return code;
}

// The descriptor goes back to the system whatever close says; after EINTR
// Linux has released it already, so trying again could close another file.
int CloseDescriptor(int fd) {
    if (close(fd) == 0 || errno == EINTR) return BreakPending() ? kUserBreak : kIoOk;
    return TranslateErrno(errno);
}

// Opens an existing file, refusing directories.
int OpenFile(const Path& path, int flags, FileId* file) {
    int fd = -1;
    if (int code = OpenPath(path, flags, &fd); code != kIoOk) return code;
    bool directory = false;
    int code = IsDirectory(fd, &directory);
    if (code == kIoOk && directory) code = kAccessDenied;
    if (code != kIoOk) {
        close(fd);
        return code;
    }
    *file = fd;
    return kIoOk;
}

}  // namespace

IoStatus FileOpen(const uint8_t* name, int length, Access access, FileId* file) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kFileNotFound;
    if (access == Access::Append)
        if (int refused = RefuseReadOnly(path.text); refused != kIoOk) return refused;
    return OpenFile(path, access == Access::ReadOnly ? O_RDONLY : O_RDWR | O_APPEND, file);
}

IoStatus FileCreateForAppend(const uint8_t* name, int length, FileId* file) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kPathNotFound;
    if (int refused = RefuseReadOnly(path.text); refused != kIoOk) return refused;
    return OpenFile(path, O_RDWR | O_APPEND | O_CREAT, file);
}

IoStatus FileLook(const uint8_t* name, int length) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kFileNotFound;
    // Non-blocking, so that a pipe with no writer answers at once; no
    // terminal named here becomes the process's own.
    int fd = -1;
    if (int code = OpenPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, &fd); code != kIoOk)
        return code;
    bool directory = false;
    int code = IsDirectory(fd, &directory);
    if (int closed = CloseDescriptor(fd); code == kIoOk) code = closed;
    if (code == kIoOk && directory) return kFileNotFound;
    return code;
}

IoStatus FileTryLock(FileId file) {
    for (;;) {
        if (flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) return kIoOk;
        switch (errno) {
            case EWOULDBLOCK:
                return kLockViolation;
            case EINTR:
                if (BreakPending()) return kUserBreak;
                continue;
            case ENOLCK:
            case EOPNOTSUPP:
            case ENOSYS:
            case EINVAL:
                return kInvalidFunction;  // a file system without locks
            default:
                return TranslateErrno(errno);
        }
    }
}

IoStatus FileCreate(const uint8_t* name, int length, FileId* file) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kPathNotFound;
    if (int refused = RefuseReadOnly(path.text); refused != kIoOk) return refused;
    int fd = -1;
    if (int code = OpenPath(path, O_RDWR | O_CREAT | O_TRUNC, &fd); code != kIoOk) return code;
    *file = fd;
    return kIoOk;
}

IoStatus FileClose(FileId file) {
    return CloseDescriptor(static_cast<int>(file));
}

IoStatus FileDelete(const uint8_t* name, int length) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kFileNotFound;
    if (int refused = RefuseReadOnly(path.text); refused != kIoOk) return refused;
    return Retrying([&] { return unlink(path.text) == 0; },
                    [&](int error) { return Failure(path, error); });
}

IoStatus FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got) {
    *got = 0;
    ssize_t n = 0;
    int code = Retrying([&] { return (n = read(file, into, static_cast<size_t>(capacity))) >= 0; });
    if (code == kIoOk) *got = static_cast<int32_t>(n);
    return code;
}

IoStatus FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    *put = 0;
    while (*put < count) {
        ssize_t n = write(file, from + *put, static_cast<size_t>(count - *put));
        if (n > 0) {
            *put += static_cast<int32_t>(n);
            continue;
        }
        if (n == 0) return kDiskWriteError;
        if (errno != EINTR) return TranslateErrno(errno);
        if (BreakPending()) return kUserBreak;  // a break during a slow read or write
    }
    return kIoOk;
}

// The descriptor was opened with O_APPEND: the kernel puts each write at the end.
IoStatus FileAppend(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    return FileWrite(file, from, count, put);
}

IoStatus FileSize(FileId file, FilePosition* size) {
    struct stat info;
    if (int code = Status(static_cast<int>(file), &info); code != kIoOk) return code;
    *size = S_ISREG(info.st_mode) ? info.st_size : 0;
    return kIoOk;
}

namespace {

// The place in the file, tried again after a signal as every call here is.
int Seek(FileId file, off_t offset, int whence, off_t* at) {
    return Retrying([&] { return (*at = lseek(file, offset, whence)) >= 0; });
}

}  // namespace

IoStatus FileSeek(FileId file, FilePosition position) {
    off_t at = 0;
    return Seek(file, position, SEEK_SET, &at);
}

IoStatus FileTruncate(FileId file) {
    off_t here = 0;
    if (int code = Seek(file, 0, SEEK_CUR, &here); code != kIoOk) return code;
    return Retrying([&] { return ftruncate(file, here) == 0; });
}

IoStatus FileIsDevice(FileId file, bool* device) {
    struct stat info;
    int code = Status(static_cast<int>(file), &info);
    if (code == kIoOk) *device = S_ISCHR(info.st_mode);
    return code;
}

IoStatus WriteLook(const uint8_t* name, int length, bool folder) {
    const Path path = Resolve(name, length);
    if (path.failure != 0) return path.failure;
    if (path.directoryMissing || path.text[0] == '\0') return kPathNotFound;
    struct stat info = {};
    if (stat(path.text, &info) == 0) {
        if (S_ISDIR(info.st_mode) != folder) return folder ? kPathNotFound : kAccessDenied;
        if (!folder && IsReadOnlyFile(info)) return kAccessDenied;
        return access(path.text, folder ? W_OK | X_OK : W_OK) == 0 ? kIoOk : kAccessDenied;
    }
    if (errno != ENOENT) return TranslateErrno(errno);
    if (folder) return kPathNotFound;
    // A new file: its folder must take it.
    char parent[kResolvedPathCapacity];
    strcpy(parent, path.text);
    char* slash = strrchr(parent, '/');
    if (slash == nullptr)
        strcpy(parent, ".");
    else if (slash == parent)
        parent[1] = '\0';
    else
        *slash = '\0';
    return access(parent, W_OK | X_OK) == 0 ? kIoOk : kAccessDenied;
}

int32_t DescribeDriveName(const uint8_t* name, int length, uint8_t* into, int32_t capacity) {
    bool mapped = false;
    const char* folder = DriveFolder(name, length, mapped);
    if (folder == nullptr) return 0;
    const Path path = Resolve(name, length);
    int32_t made = 0;
    auto add = [&](const char* text) {  // one slash where the folder's and the name's meet
        for (; *text != '\0' && made < capacity; ++text)
            if (!(*text == '/' && made > 0 && into[made - 1] == '/'))
                into[made++] = static_cast<uint8_t>(*text);
    };
    char setting[] = "ZEPHR_DRIVE_?=";
    setting[sizeof setting - 3] = static_cast<char>(name[0] & ~0x20);
    add(setting);
    add(folder);
    add(": ");
    add(path.text);
    return made;
}

FileId StandardInput() {
    return STDIN_FILENO;
}
FileId StandardOutput() {
    return STDOUT_FILENO;
}

// A directory is a path, never a file: one that is not there is kPathNotFound.
IoStatus ChangeDirectory(const char* directory) {
    return Retrying(
        [&] { return chdir(directory) == 0; },
        [](int error) { return error == ENOENT ? kPathNotFound : TranslateErrno(error); });
}

}  // namespace zephr::platform

// POSIX files in DOS terms. Backslashes separate directories, a name is
// found whatever its ASCII case, a drive letter stands for the folder set
// for it, and errno is translated into the DOS codes here and nowhere else.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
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
    bool nullDevice;        // NUL: read as an empty file, written to nowhere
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
int LookAt(const char* path, struct stat* info) {
    return Retrying([&] { return lstat(path, info) == 0; }, NotThereOrFailure);
}

// The links a run follows: those of the user it runs as and of root, the
// rule Linux applies in sticky folders, here whatever the folder's mode.
// Another account's link, in a folder it may write, could turn the run's
// reads and writes onto any file the run may reach.
bool MayFollowLink(const struct stat& link) {
    return link.st_uid == geteuid() || link.st_uid == 0;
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
    if (IsNullDevice(name, length)) {
        strcpy(path.text, "/dev/null");
        path.nullDevice = true;
        return path;
    }
    int out = 0;
    int from = 0;
    bool mapped = true;
    if (const char* folder = DriveFolder(name, length, mapped)) {
        size_t size = strlen(folder);
        if (size > kDriveFolderLimit) {
            path.failure = kPathNotFound;
            return path;
        }
        memcpy(path.text, folder, size);
        out = static_cast<int>(size);
        from = 2;
        path.text[out++] = '/';  // C:NAME is NAME in the drive's folder as well
    }
    if (!mapped) {
        path.failure = kInvalidDrive;
        return path;
    }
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
            struct stat info;
            int found = LookAt(path.text, &info);
            if (found == kNotThere) {
                found = MatchCaseBlind(path.text, start);
                if (found == kIoOk) found = LookAt(path.text, &info);
            }
            // Each step on the way, the folders too: another account's link
            // in place of BBS or DISPLAY leads the run into its folders.
            if (found == kIoOk && S_ISLNK(info.st_mode) && !MayFollowLink(info))
                found = kLinkRefused;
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

// Links where a file is named: followed only as MayFollowLink says, for
// the files the run reads as for those it writes. The run's work files
// follow none.
enum class Follow : uint8_t { OwnOrRoot, None };

Follow FollowFor(Links links) {
    return links == Links::None ? Follow::None : Follow::OwnOrRoot;
}

bool MayFollow(const struct stat& link, Follow follow) {
    return follow == Follow::OwnOrRoot && MayFollowLink(link);
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name is a link that may be followed: opened through it, never created
// at its end (O_CREAT goes) nor emptied before the checks (O_TRUNC waits).
// The checks after the opening: the name is still the link that was judged,
// it still leads to the file opened, and that file may be written.
int OpenThroughLink(const Path& path, int flags, const struct stat& link, int* fd) {
    const bool creating = (flags & O_CREAT) != 0;
    const int through = flags & ~(O_NOFOLLOW | O_CREAT | O_EXCL | O_TRUNC);
    int code = Retrying([&] { return (*fd = open(path.text, through | O_CLOEXEC)) >= 0; },
                        [&](int error) {
                            if (error == ENOENT && creating) return int{kLinkRefused};
                            return Failure(path, error);
                        });
    if (code != kIoOk) return code;
    struct stat again, target, opened;
    code = Retrying([&] { return lstat(path.text, &again) == 0; });
    if (code == kIoOk) code = Retrying([&] { return stat(path.text, &target) == 0; });
    if (code == kIoOk) code = Retrying([&] { return fstat(*fd, &opened) == 0; });
    if (code == kIoOk && (!S_ISLNK(again.st_mode) || !SameFile(again, link) ||
                          again.st_uid != link.st_uid || !SameFile(target, opened)))
        code = kLinkRefused;
    if (code == kIoOk && (flags & O_ACCMODE) != O_RDONLY && IsReadOnlyFile(opened))
        code = kAccessDenied;  // the file looked at before may not be the one reached
    if (code == kIoOk && (flags & O_TRUNC) != 0 && S_ISREG(opened.st_mode))
        code = Retrying([&] { return ftruncate(*fd, 0) == 0; });
    if (code != kIoOk) close(*fd);
    return code;
}

// Opens the name without following a link in its place; a link there is
// followed only as the rule allows. ELOOP without a link in its place is
// a loop on the way, as ever.
int OpenNamed(const Path& path, int flags, Follow follow, int* fd) {
    bool loop = false;
    int code =
        Retrying([&] { return (*fd = open(path.text, flags | O_NOFOLLOW | O_CLOEXEC, 0666)) >= 0; },
                 [&](int error) {
                     loop = error == ELOOP;
                     return Failure(path, error);
                 });
    if (!loop) return code;
    struct stat link;
    if (int looked = Retrying([&] { return lstat(path.text, &link) == 0; }); looked != kIoOk)
        return looked;
    if (!S_ISLNK(link.st_mode)) return code;
    if (!MayFollow(link, follow)) return kLinkRefused;
    return OpenThroughLink(path, flags, link, fd);
}

// DOS refuses to write to a file with its read-only attribute, whoever asks;
// here that attribute is a mode without any write bit. *readOnly is true
// for such a file and for a directory; a failed look is its own code. A
// name whose links are not followed is looked at itself: a link there is
// refused at once.
int LookForReadOnly(const char* path, Follow follow, bool* readOnly) {
    struct stat info;
    *readOnly = false;
    const bool itself = follow == Follow::None;
    int code = Retrying([&] { return (itself ? lstat(path, &info) : stat(path, &info)) == 0; },
                        NotThereOrFailure);
    if (code == kNotThere) return kIoOk;  // the opening says what is missing
    if (code != kIoOk) return code;
    if (S_ISLNK(info.st_mode)) return kLinkRefused;
    *readOnly = S_ISDIR(info.st_mode) || IsReadOnlyFile(info);
    return kIoOk;
}

int RefuseReadOnly(const char* path, Follow follow) {
    bool readOnly = false;
    const int code = LookForReadOnly(path, follow, &readOnly);
    return code == kIoOk && readOnly ? int{kAccessDenied} : code;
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

// An open descriptor becomes the file, unless it is a directory.
int KeepUnlessDirectory(int fd, FileId* file) {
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

// Opens an existing file, refusing directories.
int OpenFile(const Path& path, int flags, Follow follow, FileId* file) {
    int fd = -1;
    if (int code = OpenNamed(path, flags, follow, &fd); code != kIoOk) return code;
    return KeepUnlessDirectory(fd, file);
}

// Whether only root can change what the look found: root's, and no group
// or other write bit, except on a folder with the sticky bit (/tmp), where
// nobody else may replace root's files.
bool RootAloneCanChange(const struct stat& info, bool folder) {
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return info.st_uid == 0 && (!othersWrite || (folder && (info.st_mode & S_ISVTX) != 0));
}

// The folder that holds the name: "." for a name without one, "/" for one in the root.
void FolderOf(const char* path, char* folder) {
    strcpy(folder, path);
    char* slash = strrchr(folder, '/');
    if (slash == nullptr)
        strcpy(folder, ".");
    else
        slash[slash == folder ? 1 : 0] = '\0';
}

int RefuseUntrustedFolder(const char* path) {
    char folder[PATH_MAX];
    FolderOf(path, folder);
    struct stat info;
    if (int code = Retrying([&] { return stat(folder, &info) == 0; }); code != kIoOk) return code;
    return RootAloneCanChange(info, true) ? kIoOk : kNotRootsOwn;
}

// A run as root reads the sysop's files (ZEPHR.CFG names every file the
// run writes; a template is copied where callers read it) only when no
// other account can change the file opened or the folder it lies in, as
// logrotate and cron treat their configuration. Where the name is a link
// (root's), both the link's folder and the file's count.
int RefuseUntrusted(const Path& path, int fd) {
    if (geteuid() != 0) return kIoOk;
    struct stat opened, named, reached;
    if (int code = Status(fd, &opened); code != kIoOk) return code;
    if (!RootAloneCanChange(opened, false)) return kNotRootsOwn;
    if (int code = RefuseUntrustedFolder(path.text); code != kIoOk) return code;
    if (int code = Retrying([&] { return lstat(path.text, &named) == 0; }); code != kIoOk)
        return code;
    if (!S_ISLNK(named.st_mode)) return kIoOk;
    char real[PATH_MAX];
    if (realpath(path.text, real) == nullptr) return TranslateErrno(errno);
    if (int code = Retrying([&] { return stat(real, &reached) == 0; }); code != kIoOk) return code;
    if (!SameFile(reached, opened)) return kNotRootsOwn;  // changed since it was opened
    return RefuseUntrustedFolder(real);
}

// A file the run reads, or one of its work files: opened without waiting
// (a pipe with no writer would hold the run, and the turn of every other
// run, for good) and kept only when it is a plain file, on which
// O_NONBLOCK changes nothing.
int KeepIfPlain(const Path& path, int fd, Links links, FileId* file) {
    struct stat info;
    int code = Status(fd, &info);
    if (code == kIoOk && S_ISDIR(info.st_mode)) code = kAccessDenied;
    if (code == kIoOk && !S_ISREG(info.st_mode) && !path.nullDevice) code = kNotPlainFile;
    if (code == kIoOk && links == Links::Sysop) code = RefuseUntrusted(path, fd);
    if (code != kIoOk) {
        close(fd);
        return code;
    }
    *file = fd;
    return kIoOk;
}

// A socket, or a device with no driver behind it, cannot even be opened
// (ENXIO): not a plain file either.
bool IsSpecialFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

int OpenWithoutWaiting(const Path& path, int flags, Links links, int* fd) {
    int code = OpenNamed(path, flags | O_NONBLOCK | O_NOCTTY, FollowFor(links), fd);
    return code == kDriveNotReady && IsSpecialFile(path.text) ? int{kNotPlainFile} : code;
}

int OpenPlainFile(const Path& path, int flags, Links links, FileId* file) {
    int fd = -1;
    if (int code = OpenWithoutWaiting(path, flags, links, &fd); code != kIoOk) return code;
    return KeepIfPlain(path, fd, links, file);
}

}  // namespace

IoStatus FileOpen(const uint8_t* name, int length, Access access, FileId* file, Links links) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kFileNotFound;
    if (access == Access::ReadOnly) return OpenPlainFile(path, O_RDONLY, links, file);
    if (int refused = RefuseReadOnly(path.text, FollowFor(links)); refused != kIoOk) return refused;
    return OpenFile(path, O_RDWR | O_APPEND, FollowFor(links), file);
}

IoStatus FileCreateForAppend(const uint8_t* name, int length, FileId* file) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kPathNotFound;
    if (int refused = RefuseReadOnly(path.text, Follow::OwnOrRoot); refused != kIoOk)
        return refused;
    return OpenFile(path, O_RDWR | O_APPEND | O_CREAT, Follow::OwnOrRoot, file);
}

IoStatus FileFind(const uint8_t* name, int length, Links links) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kFileNotFound;
    // Non-blocking, so that a pipe with no writer answers at once; no
    // terminal named here becomes the process's own.
    int fd = -1;
    if (int code = OpenNamed(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, FollowFor(links), &fd);
        code != kIoOk)
        return code;
    bool directory = false;
    int code = IsDirectory(fd, &directory);
    if (int closed = CloseDescriptor(fd); code == kIoOk) code = closed;
    if (code == kIoOk && directory) return kFileNotFound;
    return code;
}

// Opened for writing, so that its lock can be a write lock; a file that is
// read-only (its mode, its owner, a read-only mount) is refused, as the
// opening for a write is. Only the opening's own refusal counts as one: a
// failed look before or after it is a failure like any other. A file made
// here is the run's own work file, and one that is there keeps its bytes.
IoStatus FileOpenForLock(const uint8_t* name, int length, bool make, FileId* file, bool* refused) {
    *refused = false;
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kFileNotFound;
    const Links links = make ? Links::None : Links::Sysop;
    bool readOnly = false;
    if (int code = LookForReadOnly(path.text, FollowFor(links), &readOnly); code != kIoOk)
        return code;
    int fd = -1;
    const int code = readOnly
                         ? int{kAccessDenied}
                         : OpenWithoutWaiting(path, make ? O_RDWR | O_CREAT : O_RDWR, links, &fd);
    if (code == kIoOk) return KeepIfPlain(path, fd, links, file);
    *refused = code == kAccessDenied || code == kWriteProtected;
    return code;
}

namespace {

// The errors of a lock call: held by another process, no locks on this
// file system, or a failure in its own words.
int LockFailure(int error) {
    switch (error) {
        case EAGAIN:  // EWOULDBLOCK too
        case EACCES:  // POSIX lets a held byte-range lock answer either
            return kLockViolation;
        case ENOLCK:
        case EOPNOTSUPP:
        case ENOSYS:
        case EINVAL:
            return kInvalidFunction;
        default:
            return TranslateErrno(error);
    }
}

// A write lock of the open file description on the common byte. It belongs
// to this descriptor's open file, not to the process, so the run's close of
// another descriptor of ZEPHR.CFG keeps it (a classic F_SETLK would go
// then); wine, Samba and the DOS emulators take such byte-range locks for
// their programs' locks, so each meets this one.
int TryCommonLock(int fd) {
    struct flock byte = {};
    byte.l_type = F_WRLCK;
    byte.l_whence = SEEK_SET;
    byte.l_start = kCommonLockByte;
    byte.l_len = 1;
    return Retrying([&] { return fcntl(fd, F_OFD_SETLK, &byte) == 0; }, LockFailure);
}

}  // namespace

IoStatus FileTryLock(FileId file) {
    return TryCommonLock(static_cast<int>(file));
}

IoStatus FileCreate(const uint8_t* name, int length, FileId* file, Links links) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kPathNotFound;
    if (int refused = RefuseReadOnly(path.text, FollowFor(links)); refused != kIoOk) return refused;
    // A work file is emptied only once it is known to be a plain file.
    if (links == Links::None) {
        if (int code = OpenPlainFile(path, O_RDWR | O_CREAT, links, file); code != kIoOk)
            return code;
        int code = Retrying([&] { return ftruncate(static_cast<int>(*file), 0) == 0; });
        if (code != kIoOk) close(static_cast<int>(*file));
        return code;
    }
    int fd = -1;
    if (int code = OpenNamed(path, O_RDWR | O_CREAT | O_TRUNC, FollowFor(links), &fd);
        code != kIoOk)
        return code;
    *file = fd;
    return kIoOk;
}

IoStatus FileClose(FileId file) {
    return CloseDescriptor(static_cast<int>(file));
}

IoStatus FileDelete(const uint8_t* name, int length, Links links) {
    Path path = Resolve(name, length);
    if (path.failure != kIoOk) return path.failure;
    if (path.text[0] == '\0') return kFileNotFound;
    if (int refused = RefuseReadOnly(path.text, FollowFor(links)); refused != kIoOk) return refused;
    return Retrying([&] { return unlink(path.text) == 0; },
                    [&](int error) { return Failure(path, error); });
}

IoStatus FileReplace(const uint8_t* from, int fromLength, const uint8_t* to, int toLength) {
    Path source = Resolve(from, fromLength);
    if (source.failure != kIoOk) return source.failure;
    Path target = Resolve(to, toLength);
    if (target.failure != kIoOk) return target.failure;
    if (source.text[0] == '\0' || target.text[0] == '\0') return kFileNotFound;
    if (int refused = RefuseReadOnly(target.text, Follow::None); refused != kIoOk) return refused;
    // ENOENT: the file that was to move, or a directory on the way to either.
    return Retrying([&] { return rename(source.text, target.text) == 0; },
                    [&](int error) {
                        return target.directoryMissing ? Failure(target, error)
                                                       : Failure(source, error);
                    });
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
    FolderOf(path.text, parent);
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

int32_t OtherOwnerName(const uint8_t* name, int length, uint8_t* into, int32_t capacity) {
    const Path path = Resolve(name, length);
    struct stat info = {};
    if (path.failure != 0 || path.directoryMissing || stat(path.text, &info) != 0 ||
        info.st_uid == geteuid())
        return 0;
    const passwd* owner = getpwuid(info.st_uid);
    char number[24];
    snprintf(number, sizeof number, "user %u", static_cast<unsigned>(info.st_uid));
    const char* said = owner != nullptr ? owner->pw_name : number;
    int32_t made = 0;
    for (; said[made] != '\0' && made < capacity; ++made)
        into[made] = static_cast<uint8_t>(said[made]);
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

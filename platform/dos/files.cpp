// DOS files through int 21h handles. Names go to DOS as they stand: DOS
// itself knows 8.3 names, backslashes, drive letters, devices such as NUL
// and PRN, and ignores case. Its error codes are the program's; a device
// error, which the critical-error handler fails instead of asking, becomes
// 150 plus its critical-error number.
#include "platform/files.h"

#include "platform/common/dos_name.h"
#include "platform/dos/machine.h"
#include "platform/io_status.h"

extern "C" volatile uint8_t zephr_critical_error;

namespace zephr::platform {

namespace {

using dos::Registers;

constexpr uint16_t kFailedByCriticalHandler = 83;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kFirstCriticalCode = 19;  // write-protected disk; 31 general failure
constexpr uint16_t kLastCriticalCode = 31;
// One read or write at most; DOS counts in 16 bits.
constexpr int32_t kPiece = 0x8000;

bool IsCriticalCode(uint16_t code) {
    return code >= kFirstCriticalCode && code <= kLastCriticalCode;
}

int Translate(uint16_t code) {
    uint8_t noted = zephr_critical_error;
    if (noted != 0 && (code == kFailedByCriticalHandler || IsCriticalCode(code)))
        return kWriteProtected + noted - 1;
    if (IsCriticalCode(code)) return kWriteProtected + (code - kFirstCriticalCode);
    return code;
}

// One DOS call; 0 or the program's error code.
int Call(Registers& r) {
    zephr_critical_error = 0;
    dos::DosError error = dos::Dos(r);
    return error == dos::kDosDone ? kIoOk : Translate(error);
}

int OpenOrCreate(Registers r, FileId* file) {
    if (int code = Call(r); code != kIoOk) return code;
    *file = r.ax;
    return kIoOk;
}

uint16_t Handle(FileId file) {
    return static_cast<uint16_t>(file);
}

// int 21h 4300h: the attributes of a file or directory. Every look on the
// way to a file is a file operation like any other: one that fails stops
// the call with its code. Only a name, or a directory on its way, that is
// not there is an answer: *found is false then.
int Attributes(const DosName& path, uint16_t* attributes, bool* found) {
    Registers r;
    r.ax = 0x4300;
    r.dx = dos::Offset(path.text);
    int code = Call(r);
    *found = code == kIoOk;
    *attributes = *found ? r.cx : 0;
    return code == kFileNotFound || code == kPathNotFound ? kIoOk : code;
}

int Exists(const DosName& path, bool* exists) {
    uint16_t attributes = 0;
    return Attributes(path, &attributes, exists);
}

int IsDirectory(const DosName& path, bool* directory) {
    constexpr uint16_t kDirectory = 0x10;
    uint16_t attributes = 0;
    int code = Attributes(path, &attributes, directory);
    *directory = *directory && (attributes & kDirectory) != 0;
    return code;
}

// Moves the position: from the start (method 0), from here (1) or the end (2).
int Seek(FileId file, uint8_t method, int32_t offset, FilePosition* at) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x4200 | method);
    r.bx = Handle(file);
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    if (int code = Call(r); code != kIoOk) return code;
    if (at != nullptr) *at = static_cast<FilePosition>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
    return kIoOk;
}

// Reads (3Fh) or writes (40h) one piece; *done is what DOS moved.
int Transfer(uint8_t function, FileId file, const uint8_t* bytes, int32_t count, int32_t* done) {
    Registers r;
    r.ax = static_cast<uint16_t>(function << 8);
    r.bx = Handle(file);
    r.cx = static_cast<uint16_t>(count);
    r.dx = dos::Offset(bytes);
    if (int code = Call(r); code != kIoOk) return code;
    *done = r.ax;
    return kIoOk;
}

// Writes (40h) in pieces, each after a move to the end of the file as it
// stands then when atEnd; fewer bytes than a piece is a full disk.
int WritePieces(FileId file, const uint8_t* from, int32_t count, int32_t* put, bool atEnd) {
    *put = 0;
    // A write of no bytes would cut the file at its position: never asked for here.
    while (*put < count) {
        int32_t piece = count - *put < kPiece ? count - *put : kPiece;
        int32_t done = 0;
        if (atEnd)
            if (int code = Seek(file, 2, 0, nullptr); code != kIoOk) return code;
        if (int code = Transfer(0x40, file, from + *put, piece, &done); code != kIoOk) return code;
        *put += done;
        if (done < piece) return kDiskWriteError;  // the disk is full
    }
    return kIoOk;
}

// int 21h 3Dh: opens an existing file, read-only (al 0) or for reading and writing (al 2).
int Open(const DosName& path, uint8_t mode, FileId* file) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x3D00 | mode);
    r.dx = dos::Offset(path.text);
    return OpenOrCreate(r, file);
}

// Read-only, in compatibility mode (al 0) as DOS programs open their files;
// SHARE refuses that mode for a file held open in a sharing mode, as runs
// hold ZEPHR.CFG for their lock (see FileOpenForLock): that one is read in
// deny-none mode (al 40h).
int OpenForReading(const DosName& path, FileId* file) {
    int code = Open(path, 0, file);
    return code == kAccessDenied || code == kSharingViolation ? Open(path, 0x40, file) : code;
}

// int 21h 3Ch (emptying what is there) or 5Bh (only a file that is not there).
int Create(const DosName& path, uint8_t function, FileId* file) {
    Registers r;
    r.ax = static_cast<uint16_t>(function << 8);
    r.cx = 0;  // normal attributes
    r.dx = dos::Offset(path.text);
    int code = OpenOrCreate(r, file);
    // DOSBox answers a create over a read-only file with "file not found";
    // a file that is there was not created because access was denied.
    if (code != kFileNotFound) return code;
    bool exists = false;
    if (int looked = Exists(path, &exists); looked != kIoOk) return looked;
    return exists ? kAccessDenied : code;
}

// int 21h 5Ch, al 0: locks cx:dx (offset) and si:di (length) bytes of the file.
int Lock(FileId file, uint32_t offset, uint32_t length) {
    Registers r;
    r.ax = 0x5C00;
    r.bx = Handle(file);
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset);
    zephr_critical_error = 0;
    dos::DosError error =
        dos::DosWithIndexes(r, static_cast<uint16_t>(length >> 16), static_cast<uint16_t>(length));
    if (error == dos::kDosDone) return kIoOk;
    if (error == kLockViolation || error == kSharingViolation) return kLockViolation;
    if (error == kInvalidFunction) return kInvalidFunction;  // no SHARE loaded, or DOSBox
    return Translate(error);
}

}  // namespace

IoStatus FileOpen(const uint8_t* name, int length, Access access, FileId* file, Links) {
    DosName path = MakeDosName(name, length);
    return access == Access::ReadOnly ? OpenForReading(path, file) : Open(path, 2, file);
}

IoStatus FileCreate(const uint8_t* name, int length, FileId* file, Links) {
    return Create(MakeDosName(name, length), 0x3C, file);
}

// Opened when it is there; else made with 5Bh, which never empties a file
// that another program made in the meantime: that one is opened instead.
IoStatus FileCreateForAppend(const uint8_t* name, int length, FileId* file) {
    DosName path = MakeDosName(name, length);
    int code = Open(path, 2, file);
    if (code != kFileNotFound) return code;
    code = Create(path, 0x5B, file);
    return code == kFileExists ? Open(path, 2, file) : code;
}

// DOS never waits in an open. A directory does not open as a file in DOS,
// but DOSBox opens one on some hosts: its attributes tell.
IoStatus FileFind(const uint8_t* name, int length, Links) {
    DosName path = MakeDosName(name, length);
    if (path.text[0] == '\0') return kFileNotFound;
    FileId file = 0;
    bool directory = false;
    int code = OpenForReading(path, &file);
    if (code == kIoOk) {
        code = FileClose(file).Code();
        if (code == kIoOk) code = IsDirectory(path, &directory);
        return code == kIoOk && directory ? kFileNotFound : code;
    }
    if (code != kAccessDenied && code != kFileNotFound) return code;
    if (int looked = IsDirectory(path, &directory); looked != kIoOk) return looked;
    return directory ? kFileNotFound : code;
}

IoStatus FileClose(FileId file) {
    Registers r;
    r.ax = 0x3E00;
    r.bx = Handle(file);
    return Call(r);
}

IoStatus FileDelete(const uint8_t* name, int length, Links) {
    DosName path = MakeDosName(name, length);
    if (path.text[0] == '\0') return kFileNotFound;
    Registers r;
    r.ax = 0x4100;
    r.dx = dos::Offset(path.text);
    return Call(r);
}

// int 21h 56h renames but never replaces: the old file goes first (a
// read-only one is refused there), then the new one takes its name.
IoStatus FileReplace(const uint8_t* from, int fromLength, const uint8_t* to, int toLength) {
    DosName source = MakeDosName(from, fromLength);
    DosName target = MakeDosName(to, toLength);
    if (source.text[0] == '\0' || target.text[0] == '\0') return kFileNotFound;
    Registers r;
    r.ax = 0x4100;
    r.dx = dos::Offset(target.text);
    if (int code = Call(r); code != kIoOk && code != kFileNotFound) return code;
    r = Registers{};
    r.ax = 0x5600;
    r.dx = dos::Offset(source.text);
    zephr_critical_error = 0;
    dos::DosError error = dos::DosWithIndexes(r, 0, dos::Offset(target.text));
    return error == dos::kDosDone ? kIoOk : Translate(error);
}

IoStatus FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got) {
    *got = 0;
    if (capacity <= 0) return kIoOk;
    return Transfer(0x3F, file, into, capacity < kPiece ? capacity : kPiece, got);
}

IoStatus FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    return WritePieces(file, from, count, put, false);
}

// DOS has no appending mode: each piece goes after a move to the end as
// the file stands then. A device has no end and takes the bytes as they come.
IoStatus FileAppend(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    *put = 0;
    bool device = false;
    if (IoStatus looked = FileIsDevice(file, &device); looked.Failed()) return looked;
    if (device) return FileWrite(file, from, count, put);
    return WritePieces(file, from, count, put, true);
}

IoStatus FileSize(FileId file, FilePosition* size) {
    *size = 0;
    bool device = false;
    if (IoStatus looked = FileIsDevice(file, &device); looked.Failed()) return looked;
    if (device) return kIoOk;
    FilePosition here = 0;
    if (int code = Seek(file, 1, 0, &here); code != kIoOk) return code;
    if (int code = Seek(file, 2, 0, size); code != kIoOk) return code;
    return Seek(file, 0, static_cast<int32_t>(here), nullptr);
}

IoStatus FileSeek(FileId file, FilePosition position) {
    return Seek(file, 0, static_cast<int32_t>(position), nullptr);
}

IoStatus FileTruncate(FileId file) {
    Registers r;
    r.ax = 0x4000;
    r.bx = Handle(file);
    r.cx = 0;  // no bytes: DOS cuts the file at the current position
    return Call(r);
}

// Read/write, deny none (42h): dosemu2 makes the lock a host write lock
// only on a handle open for writing, and deny none lets the run, and other
// runs, open the file again. A missing file is made with 5Bh, which never
// empties one another run made in the meantime, then opened so, as a
// handle of 5Bh's compatibility mode would keep the other runs out under
// SHARE. A sharing violation is a file that may not be written, as DOS
// says for it without SHARE; DOS has no look of its own before.
IoStatus FileOpenForLock(const uint8_t* name, int length, bool make, FileId* file, bool* refused) {
    DosName path = MakeDosName(name, length);
    int code = Open(path, 0x42, file);
    if (make && code == kFileNotFound) {
        code = Create(path, 0x5B, file);
        if (code == kIoOk) code = FileClose(*file).Code();
        if (code == kIoOk || code == kFileExists) code = Open(path, 0x42, file);
    }
    if (code == kSharingViolation) code = kAccessDenied;
    *refused = code == kAccessDenied || code == kWriteProtected;
    return code;
}

// With SHARE, a lock bars other handles, the program's own included, from
// the bytes it covers: the common byte lies beyond what the run reads of
// the locked file through another handle.
IoStatus FileTryLock(FileId file) {
    return Lock(file, kCommonLockByte, 1);
}

IoStatus FileIsDevice(FileId file, bool* device) {
    Registers r;
    r.ax = 0x4400;
    r.bx = Handle(file);
    int code = Call(r);
    *device = code == kIoOk && (r.dx & 0x80) != 0;
    return code;
}

IoStatus WriteLook(const uint8_t*, int, bool) {
    return kInvalidFunction;
}

// The drives are the system's own.
int32_t DescribeDriveName(const uint8_t*, int, uint8_t*, int32_t) {
    return 0;
}

// Files on Windows and DOS are the program's to write or not by their
// attributes alone.
int32_t OtherOwnerName(const uint8_t*, int, uint8_t*, int32_t) {
    return 0;
}

FileId StandardInput() {
    return 0;
}
FileId StandardOutput() {
    return 1;
}

// No command line names a directory here.
IoStatus ChangeDirectory(const char*) {
    return kInvalidFunction;
}

}  // namespace zephr::platform

// DOS files through int 21h handles. Names go to DOS as they stand: DOS
// itself knows 8.3 names, backslashes, drive letters, devices such as NUL
// and PRN, and ignores case. Its error codes are the program's; a device
// error, which the critical-error handler fails instead of asking, becomes
// 150 plus its critical-error number.
#include "platform/files.h"

#include "core/io_status.h"
#include "platform/dos/machine.h"

extern "C" volatile uint8_t zephr_critical_error;

namespace zephr::platform {

namespace {

using dos::Registers;

constexpr uint16_t kFailedByCriticalHandler = 83;
constexpr uint16_t kFirstCriticalCode = 19;  // write-protected disk; 31 general failure
constexpr uint16_t kLastCriticalCode = 31;
// One read or write at most; DOS counts in 16 bits.
constexpr int32_t kPiece = 0x8000;

// A DOS name is at most 79 characters and ends at a byte 0.
struct Name {
    char text[128];
};

Name MakeName(const uint8_t* name, int length) {
    Name out{};
    for (int i = 0; i < length && i < 127 && name[i] != 0; ++i)
        out.text[i] = static_cast<char>(name[i]);
    return out;
}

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
    return dos::Dos(r) ? Translate(r.ax) : kIoOk;
}

int OpenOrCreate(Registers r, FileId* file) {
    if (int code = Call(r); code != kIoOk) return code;
    *file = r.ax;
    return kIoOk;
}

uint16_t Handle(FileId file) {
    return static_cast<uint16_t>(file);
}

// int 21h 4300h: the attributes of a file or directory, found or not.
bool Exists(const Name& path) {
    Registers r;
    r.ax = 0x4300;
    r.dx = dos::Offset(path.text);
    return Call(r) == kIoOk;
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

}  // namespace

int FileOpen(const uint8_t* name, int length, Access access, FileId* file) {
    Name path = MakeName(name, length);
    Registers r;
    r.ax = access == Access::ReadOnly ? 0x3D00 : 0x3D02;
    r.dx = dos::Offset(path.text);
    return OpenOrCreate(r, file);
}

int FileCreate(const uint8_t* name, int length, FileId* file) {
    Name path = MakeName(name, length);
    Registers r;
    r.ax = 0x3C00;
    r.cx = 0;  // normal attributes
    r.dx = dos::Offset(path.text);
    int code = OpenOrCreate(r, file);
    // DOSBox answers a create over a read-only file with "file not found";
    // a file that is there was not created because access was denied.
    if (code == kFileNotFound && Exists(path)) return kAccessDenied;
    return code;
}

int FileClose(FileId file) {
    Registers r;
    r.ax = 0x3E00;
    r.bx = Handle(file);
    return Call(r);
}

int FileDelete(const uint8_t* name, int length) {
    Name path = MakeName(name, length);
    Registers r;
    r.ax = 0x4100;
    r.dx = dos::Offset(path.text);
    return Call(r);
}

int FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got) {
    *got = 0;
    if (capacity <= 0) return kIoOk;
    return Transfer(0x3F, file, into, capacity < kPiece ? capacity : kPiece, got);
}

int FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    *put = 0;
    // A write of no bytes would cut the file at its position: never asked for here.
    while (*put < count) {
        int32_t piece = count - *put < kPiece ? count - *put : kPiece;
        int32_t done = 0;
        if (int code = Transfer(0x40, file, from + *put, piece, &done); code != kIoOk) return code;
        *put += done;
        if (done < piece) return kDiskWriteError;  // the disk is full
    }
    return kIoOk;
}

int FileSize(FileId file, FilePosition* size) {
    *size = 0;
    if (FileIsDevice(file)) return kIoOk;
    FilePosition here = 0;
    if (int code = Seek(file, 1, 0, &here); code != kIoOk) return code;
    if (int code = Seek(file, 2, 0, size); code != kIoOk) return code;
    return Seek(file, 0, static_cast<int32_t>(here), nullptr);
}

int FileSeek(FileId file, FilePosition position) {
    return Seek(file, 0, static_cast<int32_t>(position), nullptr);
}

int FileTruncate(FileId file) {
    Registers r;
    r.ax = 0x4000;
    r.bx = Handle(file);
    r.cx = 0;  // no bytes: DOS cuts the file at the current position
    return Call(r);
}

bool FileIsDevice(FileId file) {
    Registers r;
    r.ax = 0x4400;
    r.bx = Handle(file);
    return Call(r) == kIoOk && (r.dx & 0x80) != 0;
}

FileId StandardInput() {
    return 0;
}
FileId StandardOutput() {
    return 1;
}

}  // namespace zephr::platform

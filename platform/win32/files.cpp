// Win32 files in DOS terms. DOS names pass as they stand (backslashes,
// drive letters, case-blind by the file system); Windows error codes are
// DOS's extended error codes for the low numbers and are translated in one
// table below.
#include "platform/files.h"

#include <windows.h>

#include "platform/common/dos_name.h"
#include "platform/common/terminal_map.h"
#include "platform/io_status.h"

namespace zephr::platform {

namespace {

// Windows numbers 1-89 are DOS's extended error codes. Those the program
// names are mapped as DOS reports them: 2, 3 (also a bad name or drive,
// or 206, a name too long), 4, 5 (also a sharing or lock violation), 6,
// 101 for a full disk or a closed pipe, 150-162 for the critical errors
// 19-31. These pass through as their own numbers, each meaning to a DOS user what it means to DOS:
// 1 invalid function, 7-13 (memory, environment, format, access code, data), 16-18 (current
// directory, not same device, no more files), 34 wrong disk, 36 sharing buffer, 38 end of file,
// 50-72 (network), 80 file exists and 82-89 (directory entry, fail on int 24h, redirection,
// password, parameter, network write fault, process slots). Every other number, 14 and everything
// above 89 among them, has no DOS meaning, and passed on as it stands would read as a code the
// program gives a meaning of its own (103 as "file not open", 255 as a user break): a general
// failure.
int Translate(DWORD error) {
    if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE)  // the critical errors 19-31
        return static_cast<int>(kWriteProtected + (error - ERROR_WRITE_PROTECT));
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            return kFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_FILENAME_EXCED_RANGE:  // longer than the system takes, as ENAMETOOLONG
            return kPathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES:
            return kTooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return kAccessDenied;
        case ERROR_INVALID_HANDLE:
            return kInvalidHandle;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return kDiskWriteError;
        default:
            break;
    }
    bool passes = error == ERROR_INVALID_FUNCTION ||
                  (error >= ERROR_ARENA_TRASHED && error <= ERROR_INVALID_DATA) ||
                  (error >= ERROR_CURRENT_DIRECTORY && error <= ERROR_NO_MORE_FILES) ||
                  error == ERROR_WRONG_DISK || error == ERROR_SHARING_BUFFER_EXCEEDED ||
                  error == ERROR_HANDLE_EOF ||
                  (error >= ERROR_NOT_SUPPORTED && error <= ERROR_REDIR_PAUSED) ||
                  error == ERROR_FILE_EXISTS ||
                  (error >= ERROR_CANNOT_MAKE && error <= ERROR_NO_PROC_SLOTS);
    return passes ? static_cast<int>(error) : kGeneralFailure;
}

int LastError() {
    return Translate(GetLastError());
}

// A name as the wide calls take it. The program's names are code page 437,
// as DOS reads them: bytes 128-255 become the characters the screen shows
// for them, not those of the ANSI code page. The blanks at the end of each
// part of the path are dropped, as DOS drops them and the Linux port does
// (Windows drops them only at the end of the whole path); a part of blanks
// alone stays as it is.
struct WideName {
    wchar_t text[kDosNameBufferSize];
};

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Where the part of the path from start to end ends without its closing blanks.
int PartEnd(const wchar_t* text, int start, int end) {
    int kept = end;
    while (kept > start && text[kept - 1] == L' ') --kept;
    return kept == start ? end : kept;
}

WideName MakeWideName(const uint8_t* name, int length) {
    const DosName dos = MakeDosName(name, length);
    WideName out{};
    int kept = 0;
    int part = 0;
    for (int at = 0; dos.text[at] != '\0'; ++at) {
        const uint8_t byte = static_cast<uint8_t>(dos.text[at]);
        const wchar_t c = byte < 0x80 ? static_cast<wchar_t>(byte) : Cp437CodePoint(byte);
        if (IsSeparator(c)) {
            kept = PartEnd(out.text, part, kept);
            part = kept + 1;
        }
        out.text[kept++] = c;
    }
    out.text[PartEnd(out.text, part, kept)] = L'\0';
    return out;
}

HANDLE AsHandle(FileId file) {
    return reinterpret_cast<HANDLE>(file);
}

// Every look on the way to a file is a file operation like any other: one
// that fails stops the call with its code. Only a name, or a directory on
// its way, that is not there is an answer: *found is false then.
int Attributes(const WideName& name, DWORD* attributes, bool* found) {
    *attributes = GetFileAttributesW(name.text);
    *found = *attributes != INVALID_FILE_ATTRIBUTES;
    if (*found) return kIoOk;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kIoOk
                                                                          : Translate(error);
}

// DOS refuses to write to a file with the read-only attribute, whoever
// asks; a name that is not there is left to the opening.
int RefuseReadOnly(const WideName& name) {
    DWORD attributes = 0;
    bool found = false;
    if (int code = Attributes(name, &attributes, &found); code != kIoOk) return code;
    bool readOnly =
        found && (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    return readOnly ? kAccessDenied : kIoOk;
}

int IsDirectory(const WideName& name, bool* directory) {
    DWORD attributes = 0;
    bool found = false;
    int code = Attributes(name, &attributes, &found);
    *directory = code == kIoOk && found && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return code;
}

// The kind of an open handle; FILE_TYPE_UNKNOWN is a failure only when the
// system says so.
int FileType(FileId file, DWORD* type) {
    *type = GetFileType(AsHandle(file));
    return *type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR ? LastError() : kIoOk;
}

// Asked of the handle, not the name: what was opened is what counts. Only
// a disk file can be a directory; wine gives neither attributes nor file
// information for what a host has and Windows has not (a FIFO, a pipe).
int IsOpenDirectory(FileId file, bool* directory) {
    *directory = false;
    DWORD type = FILE_TYPE_UNKNOWN;
    if (int code = FileType(file, &type); code != kIoOk || type != FILE_TYPE_DISK) return code;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(AsHandle(file), &info)) return LastError();
    *directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return kIoOk;
}

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

int Open(const WideName& name, DWORD access, DWORD disposition, FileId* file) {
    if (name.text[0] == L'\0') return kFileNotFound;
    if (access & GENERIC_WRITE)
        if (int refused = RefuseReadOnly(name); refused != kIoOk) return refused;
    HANDLE handle = CreateFileW(name.text, access, kShareReadWrite, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = reinterpret_cast<FileId>(handle);
    return kIoOk;
}

// A write at the offset all ones goes to the end of the file as it stands
// at that moment, as with FILE_APPEND_DATA; unlike a handle opened for
// appending only, this one can still cut the file (SetEndOfFile).
constexpr DWORD kEndOfFile = 0xFFFFFFFF;

int Write(FileId file, const uint8_t* from, int32_t count, int32_t* put, bool atEnd) {
    *put = 0;
    while (*put < count) {
        DWORD written = 0;
        OVERLAPPED end{};
        end.Offset = kEndOfFile;
        end.OffsetHigh = kEndOfFile;
        if (!WriteFile(AsHandle(file), from + *put, static_cast<DWORD>(count - *put), &written,
                       atEnd ? &end : nullptr))
            return LastError();
        if (written == 0) return kDiskWriteError;
        *put += static_cast<int32_t>(written);
    }
    return kIoOk;
}

}  // namespace

IoStatus FileOpen(const uint8_t* name, int length, Access access, FileId* file, Links) {
    DWORD rights = access == Access::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return Open(MakeWideName(name, length), rights, OPEN_EXISTING, file);
}

IoStatus FileCreate(const uint8_t* name, int length, FileId* file, Links) {
    return Open(MakeWideName(name, length), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, file);
}

// OPEN_ALWAYS opens the file that is there, bytes and all, or creates it.
IoStatus FileCreateForAppend(const uint8_t* name, int length, FileId* file) {
    return Open(MakeWideName(name, length), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, file);
}

// Opening a file never waits on Windows (a busy pipe fails at once). A
// directory does not open as a file: it is told apart by its attributes.
IoStatus FileFind(const uint8_t* name, int length, Links) {
    WideName path = MakeWideName(name, length);
    FileId file = 0;
    bool directory = false;
    int code = Open(path, GENERIC_READ, OPEN_EXISTING, &file);
    if (code == kIoOk) {
        code = IsOpenDirectory(file, &directory);
        if (!CloseHandle(AsHandle(file)) && code == kIoOk) code = LastError();
        return code == kIoOk && directory ? kFileNotFound : code;
    }
    if (code != kAccessDenied) return code;
    if (int looked = IsDirectory(path, &directory); looked != kIoOk) return looked;
    return directory ? kFileNotFound : code;
}

IoStatus FileClose(FileId file) {
    return CloseHandle(AsHandle(file)) ? kIoOk : LastError();
}

IoStatus FileDelete(const uint8_t* name, int length, Links) {
    WideName path = MakeWideName(name, length);
    if (path.text[0] == L'\0') return kFileNotFound;
    if (int refused = RefuseReadOnly(path); refused != kIoOk) return refused;
    return DeleteFileW(path.text) ? kIoOk : LastError();
}

IoStatus FileReplace(const uint8_t* from, int fromLength, const uint8_t* to, int toLength) {
    WideName source = MakeWideName(from, fromLength);
    WideName target = MakeWideName(to, toLength);
    if (source.text[0] == L'\0' || target.text[0] == L'\0') return kFileNotFound;
    if (int refused = RefuseReadOnly(target); refused != kIoOk) return refused;
    return MoveFileExW(source.text, target.text, MOVEFILE_REPLACE_EXISTING) ? kIoOk : LastError();
}

IoStatus FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got) {
    DWORD read = 0;
    *got = 0;
    if (!ReadFile(AsHandle(file), into, static_cast<DWORD>(capacity), &read, nullptr)) {
        DWORD error = GetLastError();
        // A closed pipe or console input is the end of the data, not a failure.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return kIoOk;
        return Translate(error);
    }
    *got = static_cast<int32_t>(read);
    return kIoOk;
}

IoStatus FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    return Write(file, from, count, put, false);
}

// Only a disk file has an end to write at; a device or pipe takes bytes as they come.
IoStatus FileAppend(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    *put = 0;
    DWORD type = FILE_TYPE_UNKNOWN;
    if (int code = FileType(file, &type); code != kIoOk) return code;
    return Write(file, from, count, put, type == FILE_TYPE_DISK);
}

IoStatus FileSize(FileId file, FilePosition* size) {
    *size = 0;
    DWORD type = FILE_TYPE_UNKNOWN;
    if (int code = FileType(file, &type); code != kIoOk) return code;
    if (type != FILE_TYPE_DISK) return kIoOk;
    LARGE_INTEGER value;
    if (!GetFileSizeEx(AsHandle(file), &value)) return LastError();
    *size = value.QuadPart;
    return kIoOk;
}

IoStatus FileSeek(FileId file, FilePosition position) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN) ? kIoOk : LastError();
}

IoStatus FileTruncate(FileId file) {
    return SetEndOfFile(AsHandle(file)) ? kIoOk : LastError();
}

// For writing: wine and a Samba server make the lock a POSIX write lock
// only on a handle open for writing (a read lock else, which another read
// lock does not keep out), so a file that may not be written is refused.
// Every other opening, a sysop's editor replacing the file included, may
// share it; OPEN_ALWAYS makes a missing file and keeps the bytes of one
// that is there. Only the opening's own refusal counts as one: a failed
// look at the attributes is a failure like any other.
IoStatus FileOpenForLock(const uint8_t* name, int length, bool make, FileId* file, bool* refused) {
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    *refused = false;
    const WideName path = MakeWideName(name, length);
    if (path.text[0] == L'\0') return kFileNotFound;
    DWORD attributes = 0;
    bool found = false;
    if (int code = Attributes(path, &attributes, &found); code != kIoOk) return code;
    int code = kAccessDenied;
    if (!found || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        HANDLE handle =
            CreateFileW(path.text, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                        make ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        code = handle == INVALID_HANDLE_VALUE ? LastError() : kIoOk;
        if (code == kIoOk) *file = reinterpret_cast<FileId>(handle);
    }
    *refused = code == kAccessDenied || code == kWriteProtected;
    return code;
}

// Windows locks bar other handles from reading and writing the bytes they
// cover: the common byte lies beyond what the run reads of ZEPHR.CFG
// through another handle.
IoStatus FileTryLock(FileId file) {
    OVERLAPPED at{};
    at.Offset = kCommonLockByte;
    if (LockFileEx(AsHandle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at))
        return kIoOk;
    switch (DWORD error = GetLastError()) {
        case ERROR_LOCK_VIOLATION:
        case ERROR_IO_PENDING:
            return kLockViolation;  // held by another process
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return kInvalidFunction;  // a file system without locks
        default:
            return Translate(error);
    }
}

IoStatus FileIsDevice(FileId file, bool* device) {
    DWORD type = FILE_TYPE_UNKNOWN;
    int code = FileType(file, &type);
    *device = code == kIoOk && type == FILE_TYPE_CHAR;
    return code;
}

namespace {

// A process started without a standard handle gets none, or the all-ones
// value, which Windows reads as the process itself: either becomes no
// handle at all, on which every call fails with "invalid handle".
FileId Standard(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    return handle == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<FileId>(handle);
}

}  // namespace

IoStatus WriteLook(const uint8_t* name, int length, bool folder) {
    WideName path = MakeWideName(name, length);
    if (path.text[0] == L'\0') return kPathNotFound;
    DWORD attributes = GetFileAttributesW(path.text);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (directory != folder) return folder ? kPathNotFound : kAccessDenied;
        return !folder && (attributes & FILE_ATTRIBUTE_READONLY) ? kAccessDenied : kIoOk;
    }
    const int code = LastError();
    if (code != kFileNotFound || folder) return code == kFileNotFound ? kPathNotFound : code;
    // A new file: its folder must be there.
    wchar_t* slash = nullptr;
    for (wchar_t* c = path.text; *c != L'\0'; ++c)
        if (IsSeparator(*c)) slash = c;
    if (slash == nullptr) return kIoOk;
    *slash = L'\0';
    attributes = GetFileAttributesW(path.text[0] == L'\0' ? L"\\" : path.text);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
               ? kIoOk
               : kPathNotFound;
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
    return Standard(STD_INPUT_HANDLE);
}
FileId StandardOutput() {
    return Standard(STD_OUTPUT_HANDLE);
}

// A directory that is not there, or a file where it is named, is a path
// that is not there, as DOS says for it.
IoStatus ChangeDirectory(const char* directory) {
    if (SetCurrentDirectoryA(directory)) return kIoOk;
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY) return kPathNotFound;
    return Translate(error);
}

}  // namespace zephr::platform

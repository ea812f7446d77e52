// Win32 files in DOS terms. DOS names pass as they stand (backslashes,
// drive letters, case-blind by the file system); Windows error codes are the
// DOS codes for the low numbers and are translated in one table below.
#include "platform/files.h"

#include <windows.h>

#include "core/io_status.h"

namespace zephr::platform {

namespace {

// A DOS name is at most 79 characters; a byte 0 ends it, as it does for DOS.
struct Name {
    char text[128];
};

Name MakeName(const uint8_t* name, int length) {
    Name out{};
    for (int i = 0; i < length && i < 127 && name[i] != 0; ++i) out.text[i] = static_cast<char>(name[i]);
    return out;
}

int Translate(DWORD error) {
    if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE)  // the critical errors 19-31
        return static_cast<int>(150 + (error - ERROR_WRITE_PROTECT));
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return kFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE: return kPathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return kAccessDenied;
        case ERROR_INVALID_HANDLE: return kInvalidHandle;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return kDiskWriteError;
        default: return error <= 255 ? static_cast<int>(error) : kGeneralFailure;
    }
}

int LastError() { return Translate(GetLastError()); }

HANDLE AsHandle(FileId file) { return reinterpret_cast<HANDLE>(file); }

// DOS refuses to write to a file with the read-only attribute, whoever asks.
bool IsReadOnly(const Name& name) {
    DWORD attributes = GetFileAttributesA(name.text);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int Open(const Name& name, DWORD access, DWORD disposition, FileId* file) {
    if (name.text[0] == '\0') return kFileNotFound;
    if ((access & GENERIC_WRITE) && IsReadOnly(name)) return kAccessDenied;
    HANDLE handle = CreateFileA(name.text, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    *file = reinterpret_cast<FileId>(handle);
    return kIoOk;
}

}  // namespace

int FileOpen(const uint8_t* name, int length, Access access, FileId* file) {
    DWORD rights = access == Access::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return Open(MakeName(name, length), rights, OPEN_EXISTING, file);
}

int FileCreate(const uint8_t* name, int length, FileId* file) {
    return Open(MakeName(name, length), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, file);
}

int FileClose(FileId file) { return CloseHandle(AsHandle(file)) ? kIoOk : LastError(); }

int FileDelete(const uint8_t* name, int length) {
    Name path = MakeName(name, length);
    if (path.text[0] == '\0') return kFileNotFound;
    if (IsReadOnly(path)) return kAccessDenied;
    return DeleteFileA(path.text) ? kIoOk : LastError();
}

int FileRead(FileId file, uint8_t* into, int32_t capacity, int32_t* got) {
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

int FileWrite(FileId file, const uint8_t* from, int32_t count, int32_t* put) {
    *put = 0;
    while (*put < count) {
        DWORD written = 0;
        if (!WriteFile(AsHandle(file), from + *put, static_cast<DWORD>(count - *put), &written, nullptr))
            return LastError();
        if (written == 0) return kDiskWriteError;
        *put += static_cast<int32_t>(written);
    }
    return kIoOk;
}

int FileSize(FileId file, FilePosition* size) {
    if (GetFileType(AsHandle(file)) != FILE_TYPE_DISK) return *size = 0, kIoOk;
    LARGE_INTEGER value;
    if (!GetFileSizeEx(AsHandle(file), &value)) return LastError();
    *size = value.QuadPart;
    return kIoOk;
}

int FileSeek(FileId file, FilePosition position) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(AsHandle(file), to, nullptr, FILE_BEGIN) ? kIoOk : LastError();
}

int FileTruncate(FileId file) { return SetEndOfFile(AsHandle(file)) ? kIoOk : LastError(); }

bool FileIsDevice(FileId file) { return GetFileType(AsHandle(file)) == FILE_TYPE_CHAR; }

FileId StandardInput() { return reinterpret_cast<FileId>(GetStdHandle(STD_INPUT_HANDLE)); }
FileId StandardOutput() { return reinterpret_cast<FileId>(GetStdHandle(STD_OUTPUT_HANDLE)); }

}  // namespace zephr::platform

/*
 * Wraps the platform's file calls so that each outcome carries the name of the file it was on. An
 * open stores the name and sets the open flag from the result; reads, seeks, size, lock and close
 * test that flag before the handle is used. The two reads also stop at a noted user break.
 */
#include "core/byte_file.h"

#include "platform/process.h"

namespace zephr {

namespace {

// The status keeps a pointer to f.name, not a copy, so f must outlive it.
FileStatus OnFile(const ByteFile& f, IoStatus status) {
    return {status, f.name};
}

// A read may go ahead: the file is open and no break is noted.
FileStatus ReadAllowed(const ByteFile& f) {
    if (!f.open) return OnFile(f, kFileNotOpenForInput);
    if (platform::BreakPending()) return OnFile(f, kUserBreak);
    return {};
}

}  // namespace

FileStatus OpenByteFile(ByteFile& f, const ShortText& name, platform::Links links) {
    f.name = name;
    if (name.Empty()) return OnFile(f, kFileNotFound);
    // At most kNameLimit bytes reach the platform, while f.name keeps the full text.
    IoStatus opened = platform::FileOpen(name.Bytes(), NameLength(name), platform::Access::ReadOnly,
                                         &f.file, links);
    f.open = !opened.Failed();
    return OnFile(f, opened);
}

FileStatus OpenUserFile(ByteFile& f, const ShortText& name) {
    platform::HoldForTest(platform::TestHold::UserFile);
    return OpenByteFile(f, name);
}

FileStatus OpenByteFileForLock(ByteFile& f, const ShortText& name, bool make, bool& refused) {
    f.name = name;
    refused = false;
    if (name.Empty()) return OnFile(f, kFileNotFound);
    IoStatus opened =
        platform::FileOpenForLock(name.Bytes(), NameLength(name), make, &f.file, &refused);
    f.open = !opened.Failed();
    return OnFile(f, opened);
}

FileStatus ReadBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got) {
    got = 0;
    if (FileStatus s = ReadAllowed(f); s.Failed()) return s;
    // One platform read may give less than asked: with capacity 512, pieces of 200, 200 and 112
    // take three rounds. After a failure got still counts the bytes that arrived before it.
    while (got < capacity) {
        int32_t piece = 0;
        if (IoStatus s = platform::FileRead(f.file, into + got, capacity - got, &piece); s.Failed())
            return OnFile(f, s);
        if (piece == 0) break;
        got += piece;
    }
    return {};
}

FileStatus ReadSomeBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got) {
    got = 0;
    if (FileStatus s = ReadAllowed(f); s.Failed()) return s;
    return OnFile(f, platform::FileRead(f.file, into, capacity, &got));
}

FileStatus TryLockByteFile(ByteFile& f, bool& taken) {
    taken = false;
    if (!f.open) return OnFile(f, kFileNotOpen);
    IoStatus lock = platform::FileTryLock(f.file);
    // Another holder is an ordinary answer: success, with taken left false.
    if (lock.Code() == kLockViolation) return {};
    taken = !lock.Failed() || lock.Code() == kInvalidFunction;
    return taken ? FileStatus() : OnFile(f, lock);
}

FileStatus ByteFileSize(ByteFile& f, int64_t& size) {
    size = 0;
    if (!f.open) return OnFile(f, kFileNotOpen);
    platform::FilePosition bytes = 0;
    IoStatus sized = platform::FileSize(f.file, &bytes);
    size = bytes;
    return OnFile(f, sized);
}

FileStatus SeekByteFile(ByteFile& f, int64_t place) {
    if (!f.open) return OnFile(f, kFileNotOpen);
    return OnFile(f, platform::FileSeek(f.file, place));
}

FileStatus CloseByteFile(ByteFile& f) {
    if (!f.open) return OnFile(f, kFileNotOpen);
    // Cleared before the close, so even after a failed close a second call returns kFileNotOpen
    // without reaching the platform.
    f.open = false;
    return OnFile(f, platform::FileClose(f.file));
}

}  // namespace zephr

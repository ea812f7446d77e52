#include "core/byte_file.h"

#include "platform/process.h"

namespace zephr {

namespace {

FileStatus OnFile(const ByteFile& f, IoStatus status) {
    return {status, f.name};
}

}  // namespace

// The user file, the one file read so: where a test may hold the run.
FileStatus OpenByteFile(ByteFile& f, const ShortText& name) {
    platform::HoldForTest(platform::TestHold::UserFile);
    f.name = name;
    if (name.Empty()) return OnFile(f, kFileNotFound);
    IoStatus opened =
        platform::FileOpen(name.Bytes(), NameLength(name), platform::Access::ReadOnly, &f.file);
    f.open = !opened.Failed();
    return OnFile(f, opened);
}

FileStatus OpenByteFileForLock(ByteFile& f, const ShortText& name) {
    f.name = name;
    if (name.Empty()) return OnFile(f, kFileNotFound);
    IoStatus opened = platform::FileOpenForLock(name.Bytes(), NameLength(name), &f.file, &f.reach);
    f.open = !opened.Failed();
    return OnFile(f, opened);
}

FileStatus ReadBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got) {
    got = 0;
    if (!f.open) return OnFile(f, kFileNotOpenForInput);
    if (platform::BreakPending()) return OnFile(f, kUserBreak);
    while (got < capacity) {
        int32_t piece = 0;
        if (IoStatus s = platform::FileRead(f.file, into + got, capacity - got, &piece); s.Failed())
            return OnFile(f, s);
        if (piece == 0) break;
        got += piece;
    }
    return {};
}

FileStatus TryLockByteFile(ByteFile& f, bool& taken) {
    taken = false;
    if (!f.open) return OnFile(f, kFileNotOpen);
    IoStatus lock = platform::FileTryLock(f.file, f.reach);
    if (lock.Code() == kLockViolation) return {};
    taken = !lock.Failed() || lock.Code() == kInvalidFunction;
    return taken ? FileStatus() : OnFile(f, lock);
}

FileStatus CloseByteFile(ByteFile& f) {
    if (!f.open) return OnFile(f, kFileNotOpen);
    f.open = false;
    return OnFile(f, platform::FileClose(f.file));
}

}  // namespace zephr

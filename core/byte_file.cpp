#include "core/byte_file.h"

#include "core/stop.h"
#include "core/text_handle.h"
#include "platform/process.h"

namespace zephr {

IoStatus OpenByteFile(ByteFile& f, const ShortText& name) {
    f.name = name;
    NoteFile(f.name);
    if (name.Empty()) return kFileNotFound;
    IoStatus opened =
        platform::FileOpen(name.Bytes(), NameLength(name), platform::Access::ReadOnly, &f.file);
    f.open = !opened.Failed();
    return opened;
}

IoStatus OpenByteFileForLock(ByteFile& f, const ShortText& name) {
    f.name = name;
    NoteFile(f.name);
    if (name.Empty()) return kFileNotFound;
    IoStatus opened = platform::FileOpenForLock(name.Bytes(), NameLength(name), &f.file, &f.reach);
    f.open = !opened.Failed();
    return opened;
}

IoStatus ReadBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got) {
    got = 0;
    NoteFile(f.name);
    if (!f.open) return kFileNotOpenForInput;
    if (platform::BreakPending()) return kUserBreak;
    while (got < capacity) {
        int32_t piece = 0;
        if (IoStatus s = platform::FileRead(f.file, into + got, capacity - got, &piece); s.Failed())
            return s;
        if (piece == 0) break;
        got += piece;
    }
    return {};
}

IoStatus TryLockByteFile(ByteFile& f, bool& taken) {
    taken = false;
    NoteFile(f.name);
    if (!f.open) return kFileNotOpen;
    IoStatus lock = platform::FileTryLock(f.file, f.reach);
    if (lock.Code() == kLockViolation) return {};
    taken = !lock.Failed() || lock.Code() == kInvalidFunction;
    return taken ? IoStatus() : lock;
}

IoStatus CloseByteFile(ByteFile& f) {
    NoteFile(f.name);
    if (!f.open) return kFileNotOpen;
    f.open = false;
    return platform::FileClose(f.file);
}

}  // namespace zephr

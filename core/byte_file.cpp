#include "core/byte_file.h"

#include "core/stop.h"
#include "core/text_handle.h"
#include "platform/process.h"

namespace zephr {

IoStatus OpenByteFile(ByteFile& f, const ShortText& name) {
    f.name = name;
    NoteFile(f.name);
    if (name.Empty()) return kFileNotFound;
    int length = name.Length() < kNameLimit ? name.Length() : kNameLimit;
    int code = platform::FileOpen(name.Bytes(), length, platform::Access::ReadOnly, &f.file);
    f.open = code == kIoOk;
    return code;
}

IoStatus ReadBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got) {
    got = 0;
    NoteFile(f.name);
    if (!f.open) return kFileNotOpenForInput;
    if (platform::BreakPending()) return kUserBreak;
    while (got < capacity) {
        int32_t piece = 0;
        int code = platform::FileRead(f.file, into + got, capacity - got, &piece);
        if (code != kIoOk) return code;
        if (piece == 0) break;
        got += piece;
    }
    return {};
}

IoStatus TryLockByteFile(ByteFile& f, bool& taken) {
    taken = false;
    NoteFile(f.name);
    if (!f.open) return kFileNotOpen;
    int code = platform::FileTryLock(f.file);
    if (code == kLockViolation) return {};
    taken = code == kIoOk || code == kInvalidFunction;
    return taken ? IoStatus() : IoStatus(code);
}

IoStatus CloseByteFile(ByteFile& f) {
    NoteFile(f.name);
    if (!f.open) return kFileNotOpen;
    f.open = false;
    return platform::FileClose(f.file);
}

}  // namespace zephr

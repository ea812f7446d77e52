// A file read as plain bytes, with no line or end-mark rules (the user file).
#pragma once

#include <stdint.h>

#include "core/short_text.h"
#include "platform/files.h"
#include "platform/io_status.h"

namespace zephr {

struct ByteFile {
    ShortText name;  // as opened, for the note of each operation
    platform::FileId file = -1;
    bool open = false;
};

IoStatus OpenByteFile(ByteFile& f, const ShortText& name);
// Fills up to capacity bytes; fewer only at the physical end (*got 0 there).
IoStatus ReadBytes(ByteFile& f, uint8_t* into, int32_t capacity, int32_t& got);
IoStatus CloseByteFile(ByteFile& f);

// An exclusive lock on the open file, held until the process ends, which
// releases it however it ends. taken is false while another process holds
// it; a file system without locks counts as taken, as there is nobody to
// take turns with there.
IoStatus TryLockByteFile(ByteFile& f, bool& taken);

}  // namespace zephr

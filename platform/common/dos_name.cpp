/*
 * Copies a counted name into a zeroed buffer, keeping its last byte free for the NUL.
 */
#include "platform/common/dos_name.h"

namespace zephr::platform {

DosName MakeDosName(const uint8_t* name, int length) {
    DosName out{};
    for (int i = 0; i < length && i < kDosNameBufferSize - 1 && name[i] != 0; ++i)
        out.text[i] = static_cast<char>(name[i]);
    return out;
}

}  // namespace zephr::platform

#include "core/bytes.h"

namespace zephr {

void CopyBytes(uint8_t* to, const uint8_t* from, int32_t count) {
#if __STDC_HOSTED__
    if (count > 0) __builtin_memcpy(to, from, static_cast<unsigned long>(count));
#else
    for (int32_t i = 0; i < count; ++i) to[i] = from[i];
#endif
}

const uint8_t* FindEitherBytePlain(const uint8_t* from, int32_t count, uint8_t a, uint8_t b) {
    for (int32_t i = 0; i < count; ++i)
        if (from[i] == a || from[i] == b) return from + i;
    return nullptr;
}

const uint8_t* FindEitherByte(const uint8_t* from, int32_t count, uint8_t a, uint8_t b) {
#if __STDC_HOSTED__
    // Two library scans beat one byte loop: both bytes are rare in text.
    if (count <= 0) return nullptr;
    const void* first = __builtin_memchr(from, a, static_cast<unsigned long>(count));
    int32_t limit = first ? static_cast<int32_t>(static_cast<const uint8_t*>(first) - from) : count;
    const void* second = __builtin_memchr(from, b, static_cast<unsigned long>(limit));
    if (second) return static_cast<const uint8_t*>(second);
    return static_cast<const uint8_t*>(first);
#else
    return FindEitherBytePlain(from, count, a, b);
#endif
}

const uint8_t* FindBytes(const uint8_t* haystack, int32_t haystackLength, const uint8_t* needle,
                         int32_t needleLength) {
    if (needleLength <= 0) return haystack;
    int32_t last = haystackLength - needleLength;
    for (int32_t i = 0; i <= last; ++i) {
        if (haystack[i] != needle[0]) continue;
        int32_t k = 1;
        while (k < needleLength && haystack[i + k] == needle[k]) ++k;
        if (k == needleLength) return haystack + i;
    }
    return nullptr;
}

}  // namespace zephr

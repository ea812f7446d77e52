#include "core/bytes.h"

namespace zephr {

#if __STDC_HOSTED__
namespace {

unsigned long Size(int32_t count) {
    return static_cast<unsigned long>(count);
}

}  // namespace
#endif

void MoveBytesPlain(uint8_t* to, const uint8_t* from, int32_t count) {
    if (to < from)
        for (int32_t i = 0; i < count; ++i) to[i] = from[i];
    else
        for (int32_t i = count - 1; i >= 0; --i) to[i] = from[i];
}

void MoveBytes(uint8_t* to, const uint8_t* from, int32_t count) {
#if __STDC_HOSTED__
    if (count > 0) __builtin_memmove(to, from, Size(count));
#else
    MoveBytesPlain(to, from, count);
#endif
}

bool SameBytes(const uint8_t* a, const uint8_t* b, int32_t count) {
#if __STDC_HOSTED__
    return count <= 0 || __builtin_memcmp(a, b, Size(count)) == 0;
#else
    for (int32_t i = 0; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
#endif
}

const uint8_t* FindBytePlain(const uint8_t* from, int32_t count, uint8_t value) {
    for (int32_t i = 0; i < count; ++i)
        if (from[i] == value) return from + i;
    return nullptr;
}

const uint8_t* FindByte(const uint8_t* from, int32_t count, uint8_t value) {
#if __STDC_HOSTED__
    if (count <= 0) return nullptr;
    return static_cast<const uint8_t*>(__builtin_memchr(from, value, Size(count)));
#else
    return FindBytePlain(from, count, value);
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
    const uint8_t* first = FindByte(from, count, a);
    int32_t limit = first ? static_cast<int32_t>(first - from) : count;
    const uint8_t* second = FindByte(from, limit, b);
    return second ? second : first;
#else
    return FindEitherBytePlain(from, count, a, b);
#endif
}

const uint8_t* FindBytesPlain(const uint8_t* haystack, int32_t haystackLength,
                              const uint8_t* needle, int32_t needleLength) {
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

const uint8_t* FindBytes(const uint8_t* haystack, int32_t haystackLength, const uint8_t* needle,
                         int32_t needleLength) {
#if __STDC_HOSTED__
    // The library finds the candidates for the first byte; each is checked whole.
    if (needleLength <= 0) return haystack;
    if (haystackLength < needleLength) return nullptr;
    const uint8_t* at = haystack;
    const uint8_t* lastStart = haystack + (haystackLength - needleLength);
    while (at <= lastStart) {
        at = FindByte(at, static_cast<int32_t>(lastStart - at) + 1, needle[0]);
        if (at == nullptr) return nullptr;
        if (SameBytes(at + 1, needle + 1, needleLength - 1)) return at;
        ++at;
    }
    return nullptr;
#else
    return FindBytesPlain(haystack, haystackLength, needle, needleLength);
#endif
}

}  // namespace zephr

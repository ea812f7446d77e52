/*
 * Moves, compares, finds and counts bytes, with the form of each chosen at compile time: compiler
 * built-ins, SSE2, 386 string instructions or plain loops. The larger searches rest on the smaller
 * ones: FindEitherByte runs FindByte twice, and the fast forms of FindBytes pick candidate places
 * and confirm them against the rest of the needle. Lengths are signed, and zero or less means an
 * empty range, which has to be settled before a length reaches a built-in that takes an unsigned
 * one.
 */
#include "core/bytes.h"

#include <bit>

#if __STDC_HOSTED__ && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define ZEPHR_BYTES_SSE2 1
#endif

namespace zephr {

#if __STDC_HOSTED__
namespace {

// The count must not be negative here: -1 would turn into a huge length. Callers test for that
// first.
unsigned long Size(int32_t count) {
    return static_cast<unsigned long>(count);
}

}  // namespace
#endif

void MoveBytesPlain(uint8_t* to, const uint8_t* from, int32_t count) {
    // The direction keeps source bytes from being overwritten before they are read. Moving "abc"
    // up by one place must start at the end and gives "aabc"; forwards, the first "a" would be
    // copied over and over.
    if (to < from)
        for (int32_t i = 0; i < count; ++i) to[i] = from[i];
    else
        for (int32_t i = count - 1; i >= 0; --i) to[i] = from[i];
}

void MoveBytes(uint8_t* to, const uint8_t* from, int32_t count) {
#if __STDC_HOSTED__
    if (count > 0) __builtin_memmove(to, from, Size(count));
#elif defined(ZEPHR_X86_16)
    // Ranges that do not meet may go forwards too, which leaves the slower loop only the case
    // where the target starts inside the source.
    if (to <= from || to >= from + count)  // forwards: one string instruction
        CopyBytes(to, from, count);
    else
        MoveBytesPlain(to, from, count);
#else
    MoveBytesPlain(to, from, count);
#endif
}

#if !defined(ZEPHR_X86_16)  // there inline, in bytes.h
bool SameBytes(const uint8_t* a, const uint8_t* b, int32_t count) {
#if __STDC_HOSTED__
    // An empty range equals any other; FindBytesSse2 relies on this for needles of two bytes.
    return count <= 0 || __builtin_memcmp(a, b, Size(count)) == 0;
#else
    for (int32_t i = 0; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
#endif
}
#endif

const uint8_t* FindBytePlain(const uint8_t* from, int32_t count, uint8_t value) {
    for (int32_t i = 0; i < count; ++i)
        if (from[i] == value) return from + i;
    return nullptr;
}

#if !defined(ZEPHR_X86_16)  // there inline, in bytes.h
const uint8_t* FindByte(const uint8_t* from, int32_t count, uint8_t value) {
#if __STDC_HOSTED__
    if (count <= 0) return nullptr;
    return static_cast<const uint8_t*>(__builtin_memchr(from, value, Size(count)));
#else
    return FindBytePlain(from, count, value);
#endif
}
#endif

const uint8_t* FindEitherBytePlain(const uint8_t* from, int32_t count, uint8_t a, uint8_t b) {
    for (int32_t i = 0; i < count; ++i)
        if (from[i] == a || from[i] == b) return from + i;
    return nullptr;
}

const uint8_t* FindEitherByte(const uint8_t* from, int32_t count, uint8_t a, uint8_t b) {
#if __STDC_HOSTED__ || defined(ZEPHR_X86_16)
    // Two scans for one byte each beat one loop for both: both are rare in text.
    const uint8_t* first = FindByte(from, count, a);
    // The second scan stops where the first one hit, so whatever it finds lies earlier and wins.
    // In "xxbxa", a is found at 4, then b at 2 within the first four bytes, and 2 is the answer.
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
    // Negative when the needle is the longer one; the loop then never runs.
    int32_t last = haystackLength - needleLength;
    for (int32_t i = 0; i <= last; ++i) {
        if (haystack[i] != needle[0]) continue;
        int32_t k = 1;
        while (k < needleLength && haystack[i + k] == needle[k]) ++k;
        if (k == needleLength) return haystack + i;
    }
    return nullptr;
}

#if ZEPHR_BYTES_SSE2
namespace {

// Sixteen places at a time where the needle's first and last bytes both
// stand; only there is the whole needle compared. Needles of two or more.
const uint8_t* FindBytesSse2(const uint8_t* haystack, int32_t haystackLength, const uint8_t* needle,
                             int32_t needleLength) {
    int32_t starts = haystackLength - needleLength + 1;  // places where the needle may begin
    // A block tests sixteen starts at once and would read past the end of the haystack if there
    // were fewer.
    if (starts < 16) return FindBytesPlain(haystack, haystackLength, needle, needleLength);
    const __m128i first = _mm_set1_epi8(static_cast<char>(needle[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(needle[needleLength - 1]));
    auto candidates = [&](int32_t from) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + from));
        __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(haystack + from + needleLength - 1));
        return static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    };
    auto check = [&](int32_t from, uint32_t both) -> const uint8_t* {
        // Bits are taken from the lowest up, and both & (both - 1) drops the one just tried, so
        // the earliest match is returned.
        for (; both != 0; both &= both - 1) {
            const uint8_t* at = haystack + from + std::countr_zero(both);
            // The first and last bytes are known to match, so only those between them are
            // compared.
            if (SameBytes(at + 1, needle + 1, needleLength - 2)) return at;
        }
        return nullptr;
    };
    int32_t i = 0;
    for (; i + 16 <= starts; i += 16)
        if (const uint8_t* at = check(i, candidates(i))) return at;
    if (i == starts) return nullptr;
    // The last places: the sixteen that end at the last start, less those seen.
    int32_t from = starts - 16;
    return check(from, candidates(from) & (0xFFFFu << (i - from)));
}

}  // namespace
#endif

const uint8_t* FindBytes(const uint8_t* haystack, int32_t haystackLength, const uint8_t* needle,
                         int32_t needleLength) {
#if ZEPHR_BYTES_SSE2
    // Needles of one byte or none, and those longer than the haystack, fall through to the code
    // below.
    if (needleLength >= 2 && haystackLength >= needleLength)
        return FindBytesSse2(haystack, haystackLength, needle, needleLength);
#endif
#if defined(ZEPHR_X86_16)
    // repne scasb to each place of the first byte, repe cmpsb over the rest,
    // in one loop with no call for a place that does not match.
    if (needleLength <= 0) return haystack;
    if (haystackLength < needleLength) return nullptr;
    if (needleLength == 1) return FindByte(haystack, haystackLength, needle[0]);
    const uint8_t* at = haystack;
    int32_t places = haystackLength - needleLength + 1;
    bool found;
    // After a hit, scasb leaves edi one past the first byte, just where the rest of the needle
    // must stand. The pushes save the scan's place across cmpsb, and the pops leave the flags
    // alone, so je still sees the comparison's result. When no places are left, jcxz leaves with
    // the zero flag clear, which reads as not found.
    asm("1:\n\t"
        "repne scasb\n\t"
        "jne 2f\n\t"
        "pushl %%ecx\n\t"
        "pushl %%edi\n\t"
        "pushl %%esi\n\t"
        "movl %[rest], %%ecx\n\t"
        "repe cmpsb\n\t"
        "popl %%esi\n\t"
        "popl %%edi\n\t"
        "popl %%ecx\n\t"
        "je 2f\n\t"
        "jcxz 2f\n\t"
        "jmp 1b\n"
        "2:"
        : "=@ccz"(found), "+D"(at), "+c"(places)
        : "a"(needle[0]), "S"(needle + 1), [rest] "r"(needleLength - 1)
        : "memory");
    // The scan stopped one past the needle's first byte.
    return found ? at - 1 : nullptr;
#elif __STDC_HOSTED__
    // FindByte finds the candidates for the first byte; each is checked whole.
    if (needleLength <= 0) return haystack;
    if (haystackLength < needleLength) return nullptr;
    const uint8_t* at = haystack;
    const uint8_t* lastStart = haystack + (haystackLength - needleLength);
    while (at <= lastStart) {
        // Only bytes up to the last possible start are searched, so the comparison below stays
        // inside the haystack.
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

void MarkBytesPlain(const uint8_t* from, int32_t stretches, uint8_t value, uint64_t* marks) {
    for (int32_t s = 0; s < stretches; ++s, from += 64) {
        uint64_t bits = 0;
        // The one must be 64 bits wide, as the shift goes up to 63.
        for (int i = 0; i < 64; ++i)
            if (from[i] == value) bits |= uint64_t{1} << i;
        marks[s] = bits;
    }
}

void MarkBytes(const uint8_t* from, int32_t stretches, uint8_t value, uint64_t* marks) {
#if ZEPHR_BYTES_SSE2
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    // Sixteen bytes give sixteen bits, widened before they are shifted into place. Byte 37 is lane
    // 5 of the third load, and 5 + 32 makes it bit 37.
    auto bits = [&](const uint8_t* at, int shift) {
        __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        uint32_t found = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes, wanted)));
        return static_cast<uint64_t>(found) << shift;
    };
    for (int32_t s = 0; s < stretches; ++s, from += 64)
        marks[s] = bits(from, 0) | bits(from + 16, 16) | bits(from + 32, 32) | bits(from + 48, 48);
#else
    MarkBytesPlain(from, stretches, value, marks);
#endif
}

int32_t CountBytePlain(const uint8_t* from, int32_t count, uint8_t value) {
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) found += from[i] == value;
    return found;
}

int32_t CountByte(const uint8_t* from, int32_t count, uint8_t value) {
#if defined(ZEPHR_X86_16)
    int32_t found = 0;
    // Each hit cuts the range to what follows it, until FindByte finds nothing or the range is
    // empty.
    for (const uint8_t* at; (at = FindByte(from, count, value)) != nullptr; ++found) {
        count -= static_cast<int32_t>(at + 1 - from);
        from = at + 1;
    }
    return found;
#elif ZEPHR_BYTES_SSE2
    // Each lane counts down by one per match (at most 255 rounds at a time);
    // the sum of absolute differences then adds the lanes up.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    const __m128i zero = _mm_setzero_si128();
    int32_t found = 0;
    int32_t i = 0;
    while (count - i >= 16) {
        // A lane is one byte, so a 256th match in it would wrap to 0. For 5000 bytes the rounds
        // are 255 and then 57, which covers 4992; the last 8 go to the plain loop.
        int32_t rounds = (count - i) / 16 < 255 ? (count - i) / 16 : 255;
        __m128i lanes = zero;
        for (int32_t r = 0; r < rounds; ++r, i += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
            // A match compares as 0xFF, which is -1, so subtracting it adds one.
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, wanted));
        }
        __m128i sums = _mm_sad_epu8(lanes, zero);
        // The sums come in two halves, eight lanes each; word 4 is the low word of the upper half.
        // A half is at most 8 * 255 = 2040, so one word holds it.
        found += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
    return found + CountBytePlain(from + i, count - i, value);
#else
    return CountBytePlain(from, count, value);
#endif
}

}  // namespace zephr

/*
 * Turns each 64-byte stretch of the log into three 64-bit masks: its CRs, its bytes 26, and the
 * places where a telltale pair begins. MarkStretches hands the work to one of up to three markers,
 * which take 1, 16 or 32 bytes at a time and draw their pair tests from kSearchedTexts when
 * compiled. A pair is tested by looking at a byte together with its successor, so each marker also
 * reads the one byte after the last stretch. The caller picks the marker, by BestMarker or after
 * asking MarkerAvailable.
 */
#include "calllog/scan/marks.h"

#include "calllog/searched_texts.h"
#include "core/names.h"

#if __STDC_HOSTED__ && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>

#include <utility>
#define ZEPHR_MARK_SSE2 1
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZEPHR_MARK_AVX2 1
#endif
#endif

namespace zephr {

namespace {

// The second byte of the pair each byte begins, 0 for none (no text holds
// a 0, and each first byte has one second byte: checked below).
struct SecondTable {
    uint8_t of[256];
    // False once two rows begin their pairs alike but end them differently, since the table has
    // room for one second byte per first byte.
    bool consistent;
};

constexpr SecondTable MakeSecondTable() {
    SecondTable table{};
    table.consistent = true;
    for (const SearchedText& row : kSearchedTexts) {
        // Rows may share a whole pair: "logged on" and "logged off" both have pairAt 2, so each
        // stores 'g' under 'g' and the table stays consistent. The separator stores CR under '*'.
        uint8_t& second = table.of[PairFirst(row)];
        if (second != 0 && second != PairSecond(row)) table.consistent = false;
        second = PairSecond(row);
    }
    return table;
}

constexpr SecondTable kSecondOf = MakeSecondTable();
static_assert(kSecondOf.consistent, "texts whose pairs begin alike must share the pair");

StretchMarks MarkOnePortable(const uint8_t* at) {
    StretchMarks marks{0, 0, 0};
    for (int i = 0; i < kStretch; ++i) {
        // The one is widened before the shift, because i goes up to 63. For i = 63 the pair test
        // below reads at[64], the first byte after the stretch.
        uint64_t bit = uint64_t{1} << i;
        if (at[i] == kCr) marks.lineEnds |= bit;
        if (at[i] == kEndMark) marks.endMarks |= bit;
        if (IsTelltale(at[i], at[i + 1])) marks.textStarts |= bit;
    }
    return marks;
}

void MarkPortable(const uint8_t* at, int32_t stretches, StretchMarks* marks) {
    for (int32_t s = 0; s < stretches; ++s) marks[s] = MarkOnePortable(at + s * kStretch);
}

#if ZEPHR_MARK_SSE2

// The rows' pair bytes as constants, so that the pair tests below unfold
// into one compare per distinct byte.
struct PairBytes {
    uint8_t first[kSearchedTextCount], second[kSearchedTextCount];
};

constexpr PairBytes MakePairBytes() {
    PairBytes pairs{};
    for (int row = 0; row < kSearchedTextCount; ++row) {
        pairs.first[row] = PairFirst(kSearchedTexts[row]);
        pairs.second[row] = PairSecond(kSearchedTexts[row]);
    }
    return pairs;
}

constexpr PairBytes kPairBytes = MakePairBytes();

// Lane 0 lands in bit `shift`, so the four calls for a stretch, with shifts 0, 16, 32 and 48, fill
// separate quarters of the word. The widening to 64 bits must come before the shift, which would
// otherwise lose the upper quarters.
uint64_t Bits16(__m128i lanes, int shift) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(lanes))) << shift;
}

__m128i Is(__m128i bytes, uint8_t byte) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(byte)));
}

// Each byte and the one after it against every row's pair, unfolded when
// compiling; the compiler folds the compares that rows share.
template <size_t... Row>
__m128i PairStarts(__m128i here, __m128i next, std::index_sequence<Row...>) {
    // The two compares of a row are joined by AND before the rows are joined by OR, so the first
    // byte of one pair followed by the second byte of a different pair marks nothing.
    __m128i pairs = _mm_setzero_si128();
    ((pairs = _mm_or_si128(
          pairs, _mm_and_si128(Is(here, kPairBytes.first[Row]), Is(next, kPairBytes.second[Row])))),
     ...);
    return pairs;
}

void MarkSse2(const uint8_t* at, int32_t stretches, StretchMarks* marks) {
    for (int32_t s = 0; s < stretches; ++s, at += kStretch) {
        StretchMarks m{0, 0, 0};
        for (int k = 0; k < kStretch; k += 16) {
            __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k));
            // The same 16 places moved on by one, so that lane j holds the successor of lane j in
            // `here`. At k = 48 this load ends with at[64].
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k + 1));
            __m128i pairs = PairStarts(here, next, std::make_index_sequence<kSearchedTextCount>());
            m.lineEnds |= Bits16(Is(here, kCr), k);
            m.endMarks |= Bits16(Is(here, kEndMark), k);
            m.textStarts |= Bits16(pairs, k);
        }
        marks[s] = m;
    }
}

#endif

#if ZEPHR_MARK_AVX2

// 32 bytes at a time, the pairs found by table: a byte's two nibbles look up
// the pair groups it may begin, and those it may end. A group is one second
// byte and first bytes of one high nibble, so that the two nibble lookups
// admit exactly its first bytes.
#define ZEPHR_AVX2 __attribute__((target("avx2")))

// Bit g of an entry says that group g has a byte with that nibble in that position. A byte belongs
// to a group when both its low and its high nibble entry carry the bit.
struct PairTables {
    uint8_t firstLow[16], firstHigh[16], secondLow[16], secondHigh[16];
    int groups;
};

constexpr PairTables MakePairTables() {
    PairTables tables{};
    uint8_t groupSecond[8] = {}, groupHigh[8] = {};
    for (const SearchedText& row : kSearchedTexts) {
        uint8_t first = PairFirst(row), second = PairSecond(row);
        int group = 0;
        // A group needs one high nibble for its first bytes: if 0x41 and 0x52 shared one, the
        // nibble tables would also admit 0x42 and 0x51. The separator's pair, 0x2A then 0x0D, sets
        // its group's bit in firstLow[10], firstHigh[2], secondLow[13] and secondHigh[0].
        while (group < tables.groups &&
               (groupSecond[group] != second || groupHigh[group] != first >> 4))
            ++group;
        if (group == tables.groups) {
            // A ninth group has no bit left in a byte and no place in the two arrays above. The
            // count 9 makes the static_assert below stop the build.
            if (tables.groups == 8) return PairTables{{}, {}, {}, {}, 9};
            groupSecond[group] = second;
            groupHigh[group] = static_cast<uint8_t>(first >> 4);
            ++tables.groups;
        }
        uint8_t bit = static_cast<uint8_t>(1 << group);
        tables.firstLow[first & 15] |= bit;
        tables.firstHigh[first >> 4] |= bit;
        tables.secondLow[second & 15] |= bit;
        tables.secondHigh[second >> 4] |= bit;
    }
    return tables;
}

constexpr PairTables kPairTables = MakePairTables();
static_assert(kPairTables.groups <= 8, "the pair groups are the eight bits of a byte");

// The 16 entries are put in both halves of the register, because the byte shuffle looks up each
// 128-bit half on its own.
ZEPHR_AVX2 __m256i Table(const uint8_t (&table)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

ZEPHR_AVX2 __m256i Lookup(__m256i bytes, __m256i low, __m256i high) {
    __m256i nibble = _mm256_set1_epi8(15);
    __m256i lows = _mm256_and_si256(bytes, nibble);
    // There is no shift of single bytes, so 16-bit lanes are shifted and the mask removes the bits
    // that came over from the neighbouring byte.
    __m256i highs = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(low, lows), _mm256_shuffle_epi8(high, highs));
}

ZEPHR_AVX2 uint64_t Bits32(__m256i lanes, int shift) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lanes))) << shift;
}

ZEPHR_AVX2 void MarkAvx2(const uint8_t* at, int32_t stretches, StretchMarks* marks) {
    const __m256i firstLow = Table(kPairTables.firstLow), firstHigh = Table(kPairTables.firstHigh);
    const __m256i secondLow = Table(kPairTables.secondLow),
                  secondHigh = Table(kPairTables.secondHigh);
    const __m256i cr = _mm256_set1_epi8(kCr), endMark = _mm256_set1_epi8(kEndMark);
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t s = 0; s < stretches; ++s, at += kStretch) {
        StretchMarks m{0, 0, 0};
        __m256i anyEndMark = zero;
        for (int k = 0; k < kStretch; k += 32) {
            __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
            __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k + 1));
            // The AND keeps a group's bit only where the byte may begin that group's pair and its
            // successor may end it; bits of different groups cancel out.
            __m256i pairs = _mm256_and_si256(Lookup(here, firstLow, firstHigh),
                                             Lookup(next, secondLow, secondHigh));
            anyEndMark = _mm256_or_si256(anyEndMark, _mm256_cmpeq_epi8(here, endMark));
            m.lineEnds |= Bits32(_mm256_cmpeq_epi8(here, cr), k);
            // A hit can be any bit of its lane, while movemask sees only the top one, so the lanes
            // equal to zero are collected and the result inverted. The inversion is done on 32
            // bits: after widening it would also set the upper half of the word.
            uint32_t none =
                static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(pairs, zero)));
            m.textStarts |= static_cast<uint64_t>(~none) << k;
        }
        // The loop above only gathers whether a byte 26 was there at all; the stretch is read
        // again for its places when one was.
        if (!_mm256_testz_si256(anyEndMark, anyEndMark)) {  // rare: the log's end mark
            for (int k = 0; k < kStretch; k += 32) {
                __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
                m.endMarks |= Bits32(_mm256_cmpeq_epi8(here, endMark), k);
            }
        }
        marks[s] = m;
    }
}

#endif

}  // namespace

bool IsTelltale(uint8_t first, uint8_t second) {
    // A byte that begins no pair has 0 in the table, so without the second test it would count as
    // telltale whenever a 0 byte follows it.
    return kSecondOf.of[first] == second && second != 0;
}

bool MarkerAvailable(Marker marker) {
    switch (marker) {
        case Marker::Portable:
            return true;
#if ZEPHR_MARK_SSE2
        case Marker::Sse2:
            return true;
#endif
#if ZEPHR_MARK_AVX2
        case Marker::Avx2: {
            // Asked once: the answer does not change while the program runs.
            static int8_t known = -1;
            if (known < 0) {
                __builtin_cpu_init();
                known = __builtin_cpu_supports("avx2") ? 1 : 0;
            }
            return known == 1;
        }
#endif
        // A marker that was not built in has no case above and ends here, which lets BestMarker
        // ask for all of them without conditions of its own.
        default:
            return false;
    }
}

Marker BestMarker() {
    if (MarkerAvailable(Marker::Avx2)) return Marker::Avx2;
    if (MarkerAvailable(Marker::Sse2)) return Marker::Sse2;
    return Marker::Portable;
}

// A marker that is not built in falls back to the portable one. The processor is not asked here:
// Marker::Avx2 may be passed only when MarkerAvailable has said yes, or its instructions could be
// illegal.
void MarkStretches(const uint8_t* at, int32_t stretches, StretchMarks* marks, Marker marker) {
    switch (marker) {
#if ZEPHR_MARK_AVX2
        case Marker::Avx2:
            return MarkAvx2(at, stretches, marks);
#endif
#if ZEPHR_MARK_SSE2
        case Marker::Sse2:
            return MarkSse2(at, stretches, marks);
#endif
        default:
            return MarkPortable(at, stretches, marks);
    }
}

}  // namespace zephr

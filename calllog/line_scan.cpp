#include "calllog/line_scan.h"

#include <bit>

#include "core/bytes.h"

#if __STDC_HOSTED__ && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define ZEPHR_MARK_SSE2 1
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define ZEPHR_MARK_AVX2 1
#endif
#endif

namespace zephr {

namespace {

struct EventText {
    const char* text;
    EventFlag flag;
};

const EventText kEventTexts[] = {
    {"NEW US", kNewUser},
    {"Download", kDownload},
    {"Upload", kUpload},
    {"Loss of carrier", kCarrierLost},
    {"Entered message", kMessageEntered},
    {"Chat started", kChat},
    {"Incorrect password", kBadPassword},
};

constexpr const char* kSuffixCodes[] = {"NU", "DL", "UL", "DR", "ME", "CH", "PA"};

constexpr int32_t kLineLimit = ShortText::kCapacity;
constexpr int32_t kStretch = 64;
constexpr int32_t kSeparatorLength = 40;

bool Contains(const ShortText& line, const char* text) {
    return TextPos(ShortText(text), line) > 0;
}

// Every looked-for text holds a pair of bytes that is rare in a log: the
// block scan looks for these pairs only and checks the whole text where one
// stands. The text begins `offset` bytes before its pair.
//
//   "NEW US"  "W " at 2     "Download" "Do" at 0    "Upload" "Up" at 0
//   "Loss of carrier" "Lo"  "Entered message" "En"  "Chat started" "Ch"
//   "Incorrect password" "In"                       "logged o" "gg" at 2
//   a separator line: its last asterisk and the CR after it, "*" CR at 39
bool IsTelltale(uint8_t first, uint8_t second) {
    switch (first) {
        case 'W':
            return second == ' ';
        case 'D':
        case 'L':
            return second == 'o';
        case 'U':
            return second == 'p';
        case 'E':
        case 'I':
            return second == 'n';
        case 'C':
            return second == 'h';
        case 'g':
            return second == 'g';
        default:
            return false;
    }
}

bool IsSeparatorEnd(uint8_t first, uint8_t second) {
    return first == '*' && second == kCr;
}

bool IsLineEnd(uint8_t byte) {
    return byte == kCr || byte == kEndMark;
}

}  // namespace

LineFacts ScanLine(const ShortText& line) {
    LineFacts facts{0, false};
    for (const EventText& event : kEventTexts)
        if (Contains(line, event.text)) facts.events |= event.flag;
    facts.loggedOff = Contains(line, "logged off");
    return facts;
}

bool IsLoggedOnLine(const ShortText& line) {
    return Contains(line, "logged on");
}

bool IsSeparator(const ShortText& line) {
    return line == ShortText::Repeat('*', kSeparatorLength);
}

namespace {

struct SuffixTable {
    uint8_t suffix[128][kEventSuffixLength];
};

constexpr SuffixTable MakeSuffixTable() {
    SuffixTable table{};
    for (int flags = 0; flags < 128; ++flags) {
        uint8_t* suffix = table.suffix[flags];
        suffix[0] = ' ';
        for (int i = 0; i < 7; ++i) {
            suffix[1 + 3 * i] = static_cast<uint8_t>(kSuffixCodes[i][0]);
            suffix[2 + 3 * i] = static_cast<uint8_t>(kSuffixCodes[i][1]);
            suffix[3 + 3 * i] = (flags >> i & 1) ? '1' : '0';
        }
    }
    return table;
}

// Every suffix there can be: 128 of 22 bytes.
constexpr SuffixTable kSuffixes = MakeSuffixTable();

}  // namespace

const uint8_t* EventSuffixBytes(EventFlags flags) {
    return kSuffixes.suffix[flags & 127];
}

ShortText EventSuffix(EventFlags flags) {
    return ShortText::FromBytes(EventSuffixBytes(flags), kEventSuffixLength);
}

namespace {

StretchMarks MarkOnePortable(const uint8_t* at) {
    StretchMarks marks{0, 0, 0, 0};
    for (int i = 0; i < kStretch; ++i) {
        uint64_t bit = uint64_t{1} << i;
        if (IsLineEnd(at[i])) marks.lineEnds |= bit;
        if (at[i] == kEndMark) marks.endMarks |= bit;
        if (IsTelltale(at[i], at[i + 1])) marks.textStarts |= bit;
        if (IsSeparatorEnd(at[i], at[i + 1])) marks.separatorEnds |= bit;
    }
    return marks;
}

void MarkPortable(const uint8_t* at, int32_t stretches, StretchMarks* marks) {
    for (int32_t s = 0; s < stretches; ++s) marks[s] = MarkOnePortable(at + s * kStretch);
}

#if ZEPHR_MARK_SSE2

// Sixteen bytes and the sixteen after each of them: a pair test per byte.
struct Window16 {
    __m128i here, next;
    __m128i Is(char c) const { return _mm_cmpeq_epi8(here, _mm_set1_epi8(c)); }
    __m128i NextIs(char c) const { return _mm_cmpeq_epi8(next, _mm_set1_epi8(c)); }
};

uint64_t Bits16(__m128i lanes, int shift) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(lanes))) << shift;
}

void MarkSse2(const uint8_t* at, int32_t stretches, StretchMarks* marks) {
    for (int32_t s = 0; s < stretches; ++s, at += kStretch) {
        StretchMarks m{0, 0, 0, 0};
        for (int k = 0; k < kStretch; k += 16) {
            Window16 w{_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k + 1))};
            __m128i endMarks = w.Is(kEndMark);
            __m128i ends = _mm_or_si128(w.Is(kCr), endMarks);
            __m128i pairs = _mm_and_si128(w.Is('W'), w.NextIs(' '));
            pairs = _mm_or_si128(pairs,
                                 _mm_and_si128(_mm_or_si128(w.Is('D'), w.Is('L')), w.NextIs('o')));
            pairs = _mm_or_si128(pairs, _mm_and_si128(w.Is('U'), w.NextIs('p')));
            pairs = _mm_or_si128(pairs,
                                 _mm_and_si128(_mm_or_si128(w.Is('E'), w.Is('I')), w.NextIs('n')));
            pairs = _mm_or_si128(pairs, _mm_and_si128(w.Is('C'), w.NextIs('h')));
            pairs = _mm_or_si128(pairs, _mm_and_si128(w.Is('g'), w.NextIs('g')));
            m.lineEnds |= Bits16(ends, k);
            m.endMarks |= Bits16(endMarks, k);
            m.textStarts |= Bits16(pairs, k);
            m.separatorEnds |= Bits16(_mm_and_si128(w.Is('*'), w.NextIs(kCr)), k);
        }
        marks[s] = m;
    }
}

#endif

#if ZEPHR_MARK_AVX2

// 32 bytes at a time, and the pairs found by table: each telltale pair has
// a bit, and a byte's two nibbles look up which pairs it may begin (or end).
// The bits of a pair survive only where both of its bytes stand.
#define ZEPHR_AVX2 __attribute__((target("avx2")))

struct PairTables {
    uint8_t firstLow[16], firstHigh[16], secondLow[16], secondHigh[16];
};

constexpr PairTables MakePairTables() {
    // One bit per pair; bytes that share a bit share their high nibble, so
    // that the nibble tables admit exactly them. The last bit stands for the
    // end of a separator.
    const char* firsts[] = {"W", "DL", "U", "EI", "C", "g", "*"};
    const char seconds[] = {' ', 'o', 'p', 'n', 'h', 'g', kCr};
    PairTables tables{};
    for (int bit = 0; bit < 7; ++bit) {
        for (const char* f = firsts[bit]; *f != '\0'; ++f) {
            tables.firstLow[*f & 15] |= static_cast<uint8_t>(1 << bit);
            tables.firstHigh[*f >> 4] |= static_cast<uint8_t>(1 << bit);
        }
        tables.secondLow[seconds[bit] & 15] |= static_cast<uint8_t>(1 << bit);
        tables.secondHigh[seconds[bit] >> 4] |= static_cast<uint8_t>(1 << bit);
    }
    return tables;
}

constexpr PairTables kPairTables = MakePairTables();

ZEPHR_AVX2 __m256i Table(const uint8_t (&table)[16]) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

// The pair bits each byte may take part in, by its two nibbles.
ZEPHR_AVX2 __m256i Lookup(__m256i bytes, __m256i low, __m256i high) {
    __m256i nibble = _mm256_set1_epi8(15);
    __m256i lows = _mm256_and_si256(bytes, nibble);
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
    const __m256i textBits = _mm256_set1_epi8(0x3F), topBit = _mm256_set1_epi8(0x7F);
    for (int32_t s = 0; s < stretches; ++s, at += kStretch) {
        StretchMarks m{0, 0, 0, 0};
        __m256i anyEndMark = _mm256_setzero_si256();
        for (int k = 0; k < kStretch; k += 32) {
            __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
            __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k + 1));
            __m256i pairs = _mm256_and_si256(Lookup(here, firstLow, firstHigh),
                                             Lookup(next, secondLow, secondHigh));
            anyEndMark = _mm256_or_si256(anyEndMark, _mm256_cmpeq_epi8(here, endMark));
            m.lineEnds |= Bits32(_mm256_cmpeq_epi8(here, cr), k);
            // A byte that begins a text pair has one of the low six bits; adding
            // 0x7F carries that into the top bit. The separator bit is shifted up.
            m.textStarts |= Bits32(_mm256_add_epi8(_mm256_and_si256(pairs, textBits), topBit), k);
            m.separatorEnds |= Bits32(_mm256_slli_epi16(pairs, 1), k);
        }
        if (!_mm256_testz_si256(anyEndMark, anyEndMark)) {  // rare: the log's end mark
            for (int k = 0; k < kStretch; k += 32) {
                __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
                m.endMarks |= Bits32(_mm256_cmpeq_epi8(here, endMark), k);
            }
            m.lineEnds |= m.endMarks;
        }
        marks[s] = m;
    }
}

// The same pairs for a reader that tells a separator's end by its asterisk:
// one mask of pair starts, separators' ends among them.
ZEPHR_AVX2 void MarkLinesAvx2(const uint8_t* at, int32_t stretches, StretchMarks* marks) {
    const __m256i firstLow = Table(kPairTables.firstLow), firstHigh = Table(kPairTables.firstHigh);
    const __m256i secondLow = Table(kPairTables.secondLow),
                  secondHigh = Table(kPairTables.secondHigh);
    const __m256i cr = _mm256_set1_epi8(kCr), endMark = _mm256_set1_epi8(kEndMark);
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t s = 0; s < stretches; ++s, at += kStretch) {
        StretchMarks m{0, 0, 0, 0};
        __m256i anyEndMark = zero;
        for (int k = 0; k < kStretch; k += 32) {
            __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
            __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k + 1));
            __m256i pairs = _mm256_and_si256(Lookup(here, firstLow, firstHigh),
                                             Lookup(next, secondLow, secondHigh));
            anyEndMark = _mm256_or_si256(anyEndMark, _mm256_cmpeq_epi8(here, endMark));
            m.lineEnds |= Bits32(_mm256_cmpeq_epi8(here, cr), k);
            uint32_t none = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(pairs, zero)));
            m.textStarts |= static_cast<uint64_t>(~none) << k;
        }
        if (!_mm256_testz_si256(anyEndMark, anyEndMark)) {  // rare: the log's end mark
            for (int k = 0; k < kStretch; k += 32) {
                __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
                m.endMarks |= Bits32(_mm256_cmpeq_epi8(here, endMark), k);
            }
            m.lineEnds |= m.endMarks;
        }
        marks[s] = m;
    }
}

#endif

}  // namespace

void MarkLineStretches(const uint8_t* at, int32_t stretches, StretchMarks* marks, Marker marker) {
#if ZEPHR_MARK_AVX2
    if (marker == Marker::Avx2) return MarkLinesAvx2(at, stretches, marks);
#endif
    MarkStretches(at, stretches, marks, marker);
    for (int32_t s = 0; s < stretches; ++s) {
        marks[s].textStarts |= marks[s].separatorEnds;
        marks[s].separatorEnds = 0;
    }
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
        default:
            return false;
    }
}

Marker BestMarker() {
    if (MarkerAvailable(Marker::Avx2)) return Marker::Avx2;
    if (MarkerAvailable(Marker::Sse2)) return Marker::Sse2;
    return Marker::Portable;
}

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

namespace {

// The marks of the stretch at base; the block's last stretch is read from a
// copy so that nothing past the block is touched (the zeros match nothing).
StretchMarks MarkAt(const uint8_t* bytes, int32_t count, int32_t base, Marker marker) {
    StretchMarks marks;
    int32_t left = count - base;
    if (left > kStretch) {
        MarkStretches(bytes + base, 1, &marks, marker);
        return marks;
    }
    uint8_t tail[kStretch + 16] = {};
    CopyBytes(tail, bytes + base, left);
    MarkStretches(tail, 1, &marks, marker);
    uint64_t inside = left == kStretch ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
    marks.lineEnds &= inside;
    marks.endMarks &= inside;
    marks.textStarts &= inside;
    marks.separatorEnds &= inside;
    return marks;
}

}  // namespace

BlockLines::BlockLines(const uint8_t* bytes, int32_t count, bool last, Marker marker)
    : bytes_(bytes), count_(count), last_(last), marker_(marker) {}

// Marks the next stretch of the block; false past its end.
bool BlockLines::LoadStretch() {
    stretch_ += kStretch;
    if (stretch_ >= count_) return false;
    StretchMarks marks = MarkAt(bytes_, count_, stretch_, marker_);
    ends_ = marks.lineEnds;
    starts_ = marks.textStarts;
    return true;
}

// A telltale pair at `at`: the text it belongs to counts when it lies whole
// within the first 255 bytes of the current line.
inline void BlockLines::NoteText(int32_t at) {
    int32_t limit = lineStart_ + kLineLimit < count_ ? lineStart_ + kLineLimit : count_;
    auto fits = [&](int32_t start, int32_t length) {
        return start >= lineStart_ && start + length <= limit;
    };
    const uint8_t* here = bytes_ + at;
    switch (*here) {
        case 'W':
            if (fits(at - 2, 6) && TextAt(here - 2, "NEW US")) facts_.events |= kNewUser;
            break;
        case 'D':
            if (fits(at, 8) && TextAt(here, "Download")) facts_.events |= kDownload;
            break;
        case 'U':
            if (fits(at, 6) && TextAt(here, "Upload")) facts_.events |= kUpload;
            break;
        case 'L':
            if (fits(at, 15) && TextAt(here, "Loss of carrier")) facts_.events |= kCarrierLost;
            break;
        case 'E':
            if (fits(at, 15) && TextAt(here, "Entered message")) facts_.events |= kMessageEntered;
            break;
        case 'C':
            if (fits(at, 12) && TextAt(here, "Chat started")) facts_.events |= kChat;
            break;
        case 'I':
            if (fits(at, 18) && TextAt(here, "Incorrect password")) facts_.events |= kBadPassword;
            break;
        case 'g':
            if (!fits(at - 2, 9) || !TextAt(here - 2, "logged o")) break;
            if (here[6] == 'n') loggedOn_ = true;
            if (here[6] == 'f' && fits(at - 2, 10) && here[7] == 'f') facts_.loggedOff = true;
            break;
        default:
            break;
    }
}

// Hands out the line from lineStart_ to end (its first 255 bytes).
void BlockLines::Emit(ScannedLine& line, int32_t end, bool continues) {
    line.bytes = bytes_ + lineStart_;
    line.length = end - lineStart_ < kLineLimit ? end - lineStart_ : kLineLimit;
    line.facts = facts_;
    line.loggedOn = loggedOn_;
    line.separator = line.length == kSeparatorLength &&
                     TextAt(line.bytes, "****************************************");
    line.continues = continues;
    facts_ = LineFacts{0, false};
    loggedOn_ = false;
}

bool BlockLines::Next(ScannedLine& line) {
    if (stopped_) return false;
    for (;;) {
        uint64_t marks = ends_ | starts_;
        if (marks == 0) {
            if (!LoadStretch()) break;
            continue;
        }
        uint64_t bit = marks & (0 - marks);
        int32_t at = stretch_ + std::countr_zero(marks);
        if ((starts_ & bit) != 0) {
            starts_ ^= bit;
            NoteText(at);
            continue;
        }
        ends_ ^= bit;
        if (bytes_[at] == kEndMark) {
            stopped_ = logEnded_ = true;
            if (at == lineStart_) return false;  // the end mark stands where a line would begin
            Emit(line, at, false);
            used_ = at;
            return true;
        }
        int32_t next = at + 1;
        if (next == count_ && !last_) break;  // whether an LF follows is not known yet
        if (next < count_ && bytes_[next] == kLf) ++next;
        Emit(line, at, false);
        used_ = lineStart_ = next;
        return true;
    }
    stopped_ = true;
    if (last_) {
        logEnded_ = true;
        if (lineStart_ == count_) return false;
        Emit(line, count_, false);
        used_ = count_;
        return true;
    }
    // A line with no end in sight: whole when its first 255 bytes are here.
    if (count_ - lineStart_ <= kLineLimit) return false;
    Emit(line, lineStart_ + kLineLimit, true);
    used_ = lineStart_ + kLineLimit;
    return true;
}

namespace {

// Eight bytes as one word. Any order of the bytes will do, as long as the
// log and the texts are read alike.
uint64_t Word(const uint8_t* at) {
#if __STDC_HOSTED__
    uint64_t word;
    __builtin_memcpy(&word, at, sizeof word);
    return word;
#else
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) word |= static_cast<uint64_t>(at[i]) << (8 * i);
    return word;
#endif
}

enum class Kind : uint8_t { None, Event, Logged };

constexpr Probe<Kind> kProbes[] = {
    MakeProbe("", 0, 0, Kind::None),
    MakeProbe("NEW US", 2, kNewUser, Kind::Event),
    MakeProbe("Download", 0, kDownload, Kind::Event),
    MakeProbe("Upload", 0, kUpload, Kind::Event),
    MakeProbe("Loss of carrier", 0, kCarrierLost, Kind::Event),
    MakeProbe("Entered message", 0, kMessageEntered, Kind::Event),
    MakeProbe("Chat started", 0, kChat, Kind::Event),
    MakeProbe("Incorrect password", 0, kBadPassword, Kind::Event),
    MakeProbe("logged o", 2, 0, Kind::Logged),  // then "n" or "ff"
};

struct ProbeTable {
    uint8_t of[256];
};

constexpr ProbeTable MakeProbeTable() {
    ProbeTable table{};
    const char firsts[] = "WDULECIg";
    for (int i = 0; firsts[i] != '\0'; ++i)
        table.of[static_cast<uint8_t>(firsts[i])] = static_cast<uint8_t>(i + 1);
    return table;
}

constexpr ProbeTable kProbeOf = MakeProbeTable();

bool HoldsText(const uint8_t* bytes, int32_t count, int32_t start, const uint8_t* text,
               int32_t length) {
    if (start < 0 || start + length > count) return false;
    for (int32_t i = 0; i < length; ++i)
        if (bytes[start + i] != text[i]) return false;
    return true;
}

uint8_t ByteAt(const uint8_t* bytes, int32_t count, int32_t at) {
    return at >= 0 && at < count ? bytes[at] : 0;
}

// The lengths of the finds' lists while a block is searched, kept apart
// from the lists so that they can live in registers.
struct Tally {
    int32_t events = 0, lines = 0;
};

// A separator line is exactly 40 asterisks: `bit` is its last, a CR follows,
// and the line begins after a CR (and the LF that belongs to it) or with
// the block, which always begins a line.
void NoteSeparator(BlockFinds& finds, Tally& tally, const uint8_t* bytes, int32_t at) {
    int32_t start = at - (kSeparatorLength - 1);
    if (start < 0) return;
    if (start > 0 && bytes[start - 1] != kCr &&
        !(bytes[start - 1] == kLf && start >= 2 && bytes[start - 2] == kCr))
        return;
    constexpr uint8_t kStars[8] = {'*', '*', '*', '*', '*', '*', '*', '*'};
    uint64_t stars = Word(kStars);
    const uint8_t* line = bytes + start;
    if (((Word(line) ^ stars) | (Word(line + 8) ^ stars) | (Word(line + 16) ^ stars) |
         (Word(line + 24) ^ stars) | (Word(line + 32) ^ stars)) != 0)
        return;
    finds.line[tally.lines++] = LineFind{at + 1, LineKind::Separator};
}

inline void NoteCandidate(BlockFinds& finds, Tally& tally, const uint8_t* bytes, int32_t count,
                          int32_t at) {
    const auto& probe = kProbes[kProbeOf.of[bytes[at]]];
    int32_t start = at - probe.offset;
    bool hit = false;
    uint8_t ninth = 0, tenth = 0;
    if (start >= 0 && start + kProbeSpan <= count) {
        const uint8_t* s = bytes + start;
        uint64_t differ = ((Word(s) ^ Word(probe.text)) & Word(probe.mask)) |
                          ((Word(s + 8) ^ Word(probe.text + 8)) & Word(probe.mask + 8)) |
                          ((Word(s + 16) ^ Word(probe.text + 16)) & Word(probe.mask + 16));
        hit = differ == 0;
        ninth = s[8];
        tenth = s[9];
    } else {  // near an edge of the block: byte by byte, inside it
        hit = HoldsText(bytes, count, start, probe.text, probe.length);
        ninth = ByteAt(bytes, count, start + 8);
        tenth = ByteAt(bytes, count, start + 9);
    }
    // Every list gets the find; only a real one moves its end on.
    finds.eventAt[tally.events] = start;
    finds.eventFlag[tally.events] = probe.flag;
    tally.events += hit & (probe.kind == Kind::Event);
    bool logged = hit & (probe.kind == Kind::Logged);
    bool off = (ninth == 'f') & (tenth == 'f');
    finds.line[tally.lines] = LineFind{start, off ? LineKind::LoggedOff : LineKind::LoggedOn};
    tally.lines += logged & (off | (ninth == 'n'));
}

// The longest line the finds hold for: 255 bytes, the LF of the line end
// before it counted in, so that lines of 255 bytes may take the slow way.
constexpr int32_t kLongestSpan = kLineLimit + 1;

// Where the line after the line end at `end` begins (0 for none before).
int32_t LineStartAfter(const uint8_t* bytes, int32_t end) {
    if (end < 0) return 0;
    return end + 1 + (bytes[end] == kCr && bytes[end + 1] == kLf ? 1 : 0);
}

// Stretches are searched in groups of 4 KiB, each marked right before its
// candidates are checked, so that the bytes checked are still at hand.
constexpr int32_t kGroup = 64;

// Marks stretches first to end: those that can be read whole at once, and
// the block's last one from a copy.
void MarkGroup(BlockFinds& finds, const uint8_t* bytes, int32_t count, int32_t first, int32_t end,
               Marker marker) {
    int32_t whole = count > kStretch ? (count - kStretch - 1) / kStretch + 1 : 0;
    int32_t wholeEnd = end < whole ? end : whole;
    if (wholeEnd > first)
        MarkStretches(bytes + first * kStretch, wholeEnd - first, finds.marks + first, marker);
    for (int32_t s = wholeEnd > first ? wholeEnd : first; s < end; ++s)
        finds.marks[s] = MarkAt(bytes, count, s * kStretch, marker);
}

// The stretches' candidates into the lists, up to the end of the search:
// the first 26 (its place into endMark) or the first line longer than 255
// bytes (where it begins into longLine); lastEnd is the last line end seen.
void SearchStretches(BlockFinds& finds, const uint8_t* bytes, int32_t count, Marker marker,
                     int32_t& endMark, int32_t& longLine, int32_t& lastEnd) {
    Tally tally;
    int32_t stretches = (count + kStretch - 1) / kStretch;
    // Stretches since the last that held a line end: a line can be longer
    // than 255 bytes only after three without one, so only then is it measured.
    int32_t endless = 0;
    lastEnd = -1;
    for (int32_t group = 0; group < stretches && longLine < 0 && endMark < 0; group += kGroup) {
        int32_t end = group + kGroup < stretches ? group + kGroup : stretches;
        MarkGroup(finds, bytes, count, group, end, marker);
        for (int32_t s = group; s < end; ++s) {
            int32_t base = s * kStretch;
            StretchMarks& marks = finds.marks[s];
            if (marks.endMarks != 0) {  // the log ends at the first 26
                int bit = std::countr_zero(marks.endMarks);
                uint64_t upTo = bit == 63 ? ~uint64_t{0} : (uint64_t{2} << bit) - 1;
                marks.lineEnds &= upTo;
                marks.textStarts &= upTo;
                marks.separatorEnds &= upTo;
                endMark = base + bit;
            }
            if (marks.lineEnds == 0) {
                ++endless;
            } else {
                if (endless >= 3 &&
                    base + std::countr_zero(marks.lineEnds) - lastEnd > kLongestSpan) {
                    longLine = LineStartAfter(bytes, lastEnd);
                    break;
                }
                endless = 0;
            }
            // In order of place, so that the lines to visit are listed in order.
            for (uint64_t c = marks.textStarts | marks.separatorEnds; c != 0; c &= c - 1) {
                int bit = std::countr_zero(c);
                if ((marks.separatorEnds >> bit & 1) != 0)
                    NoteSeparator(finds, tally, bytes, base + bit);
                else
                    NoteCandidate(finds, tally, bytes, count, base + bit);
            }
            if (marks.lineEnds != 0) lastEnd = base + 63 - std::countl_zero(marks.lineEnds);
            if (endMark >= 0) break;
        }
    }
    finds.events = tally.events;
    finds.lines = tally.lines;
}

}  // namespace

void FindTexts(const uint8_t* bytes, int32_t count, bool last, BlockFinds& finds, Marker marker) {
    finds.logEnds = false;
    int32_t endMark = -1;
    int32_t longLine = -1;
    int32_t lastEnd = -1;  // the last CR or 26
    SearchStretches(finds, bytes, count, marker, endMark, longLine, lastEnd);
    // The last line is long, or goes on past the block.
    if (longLine < 0 && endMark < 0 && count - lastEnd > kLongestSpan)
        longLine = LineStartAfter(bytes, lastEnd);
    if (longLine >= 0) {
        finds.region = longLine;  // the lines before it hold
    } else if (endMark >= 0) {
        finds.region = endMark;
        finds.logEnds = true;
    } else if (last) {
        finds.region = count;
        finds.logEnds = true;
    } else {
        // The last CR whose next byte is here, to tell whether an LF belongs to it.
        int32_t cr =
            lastEnd == count - 1 ? (lastEnd > 0 ? LastEndBefore(finds, lastEnd) : -1) : lastEnd;
        finds.region = cr < 0 ? 0 : LineStartAfter(bytes, cr);
    }
    finds.lineByLine = finds.region == 0 && !finds.logEnds;
}

}  // namespace zephr

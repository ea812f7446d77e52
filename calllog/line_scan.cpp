#include "calllog/line_scan.h"

#include <bit>

#include "core/bytes.h"

#if __STDC_HOSTED__ && (defined(__SSE2__) || defined(_M_X64))
#include <emmintrin.h>
#define ZEPHR_MARK_SSE2 1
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

const char* const kSuffixCodes[] = {"NU", "DL", "UL", "DR", "ME", "CH", "PA"};

constexpr uint8_t kCr = 13, kLf = 10, kEndMark = 26;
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

void EventSuffixBytes(EventFlags flags, uint8_t (&suffix)[kEventSuffixLength]) {
    suffix[0] = ' ';
    for (int i = 0; i < 7; ++i) {
        suffix[1 + 3 * i] = static_cast<uint8_t>(kSuffixCodes[i][0]);
        suffix[2 + 3 * i] = static_cast<uint8_t>(kSuffixCodes[i][1]);
        suffix[3 + 3 * i] = (flags >> i & 1) ? '1' : '0';
    }
}

ShortText EventSuffix(EventFlags flags) {
    uint8_t suffix[kEventSuffixLength];
    EventSuffixBytes(flags, suffix);
    return ShortText::FromBytes(suffix, kEventSuffixLength);
}

StretchMarks MarkStretchPortable(const uint8_t* at) {
    StretchMarks marks{0, 0};
    for (int i = 0; i < kStretch; ++i) {
        uint64_t bit = uint64_t{1} << i;
        if (IsLineEnd(at[i])) marks.lineEnds |= bit;
        if (IsTelltale(at[i], at[i + 1])) marks.textStarts |= bit;
    }
    return marks;
}

#if ZEPHR_MARK_SSE2

namespace {

// Sixteen bytes and the sixteen after each of them: a pair test per byte.
struct Window {
    __m128i here, next;
    __m128i Is(char c) const { return _mm_cmpeq_epi8(here, _mm_set1_epi8(c)); }
    __m128i NextIs(char c) const { return _mm_cmpeq_epi8(next, _mm_set1_epi8(c)); }
};

uint64_t Bits(__m128i lanes, int shift) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(lanes))) << shift;
}

}  // namespace

StretchMarks MarkStretch(const uint8_t* at) {
    StretchMarks marks{0, 0};
    for (int k = 0; k < kStretch; k += 16) {
        Window w{_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + k + 1))};
        __m128i ends = _mm_or_si128(w.Is(kCr), w.Is(kEndMark));
        __m128i pairs = _mm_and_si128(w.Is('W'), w.NextIs(' '));
        pairs =
            _mm_or_si128(pairs, _mm_and_si128(_mm_or_si128(w.Is('D'), w.Is('L')), w.NextIs('o')));
        pairs = _mm_or_si128(pairs, _mm_and_si128(w.Is('U'), w.NextIs('p')));
        pairs =
            _mm_or_si128(pairs, _mm_and_si128(_mm_or_si128(w.Is('E'), w.Is('I')), w.NextIs('n')));
        pairs = _mm_or_si128(pairs, _mm_and_si128(w.Is('C'), w.NextIs('h')));
        pairs = _mm_or_si128(pairs, _mm_and_si128(w.Is('g'), w.NextIs('g')));
        marks.lineEnds |= Bits(ends, k);
        marks.textStarts |= Bits(pairs, k);
    }
    return marks;
}

#else

StretchMarks MarkStretch(const uint8_t* at) {
    return MarkStretchPortable(at);
}

#endif

BlockLines::BlockLines(const uint8_t* bytes, int32_t count, bool last, bool portable)
    : bytes_(bytes), count_(count), last_(last), portable_(portable) {}

// Marks the next stretch of the block; false past its end.
bool BlockLines::LoadStretch() {
    stretch_ += kStretch;
    if (stretch_ >= count_) return false;
    int32_t left = count_ - stretch_;
    StretchMarks marks;
    if (left > kStretch) {
        marks = portable_ ? MarkStretchPortable(bytes_ + stretch_) : MarkStretch(bytes_ + stretch_);
    } else {
        // The block's last stretch, read from a copy so that nothing past
        // the block is touched; the zeros after it match nothing.
        uint8_t tail[kStretch + 16] = {};
        CopyBytes(tail, bytes_ + stretch_, left);
        marks = portable_ ? MarkStretchPortable(tail) : MarkStretch(tail);
        uint64_t inside = left == kStretch ? ~uint64_t{0} : (uint64_t{1} << left) - 1;
        marks.lineEnds &= inside;
        marks.textStarts &= inside;
    }
    ends_ = marks.lineEnds;
    starts_ = marks.textStarts;
    return true;
}

namespace {

// A text of the log at a place the caller has checked to be inside the block.
template <int N>
bool TextAt(const uint8_t* at, const char (&text)[N]) {
#if __STDC_HOSTED__
    return __builtin_memcmp(at, text, N - 1) == 0;
#else
    for (int i = 0; i < N - 1; ++i)
        if (at[i] != static_cast<uint8_t>(text[i])) return false;
    return true;
#endif
}

}  // namespace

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

}  // namespace zephr

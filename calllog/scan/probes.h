// How the block scan checks the text of a telltale pair it meets: the pair's
// first byte picks the probe, which compares up to kProbeSpan bytes a word
// at a time, with no branch on which text it is (a branch there is a guess
// the processor often loses). One table for the lines outside a search,
// one for those within, where only a logged-on line counts. Both are made
// from calllog/searched_texts.h, as the rules are (see block_scan.h).
#pragma once

#include <stdint.h>

#include "calllog/searched_texts.h"

namespace zephr {

inline constexpr int32_t kProbeSpan = 24;

enum class ProbeKind : uint8_t { None, Event, LoggedOn, LoggedOff, Separator };

struct Probe {
    uint8_t text[kProbeSpan];
    uint8_t mask[kProbeSpan];  // 0xFF over the text, 0 after it
    const char* whole;         // the whole text, for those longer than the span
    int32_t offset;            // the text begins this far before its pair
    int32_t length;
    EventFlags flag;
    ProbeKind kind;
};

struct ProbeTable {
    Probe probe[kSearchedTextCount + 1];  // the first is no probe: it finds nothing
    uint8_t of[256];                      // the probe of a pair's first byte
    bool distinct;                        // no two probes share a first byte
    bool fit;                             // every text but the separator fits the span
};

constexpr ProbeKind ProbeKindOf(TextKind kind) {
    switch (kind) {
        case TextKind::Event:
            return ProbeKind::Event;
        case TextKind::LoggedOn:
            return ProbeKind::LoggedOn;
        case TextKind::LoggedOff:
            return ProbeKind::LoggedOff;
        case TextKind::Separator:
            return ProbeKind::Separator;
    }
    return ProbeKind::None;
}

constexpr ProbeTable MakeProbeTable(bool withinSearch) {
    ProbeTable table{};
    table.distinct = table.fit = true;
    table.probe[0].whole = "";
    int n = 1;
    for (int row = 0; row < kSearchedTextCount; ++row) {
        const SearchedText& searched = kSearchedTexts[row];
        if (WithinSearch(searched.kind) != withinSearch) continue;
        Probe& probe = table.probe[n];
        probe.whole = searched.text;
        probe.length = TextLength(searched.text);
        probe.offset = searched.pairAt;
        probe.flag = EventFlagOf(row);
        probe.kind = ProbeKindOf(searched.kind);
        if (probe.length > kProbeSpan && probe.kind != ProbeKind::Separator) table.fit = false;
        for (int32_t i = 0; i < probe.length && i < kProbeSpan; ++i) {
            probe.text[i] = static_cast<uint8_t>(searched.text[i]);
            probe.mask[i] = 0xFF;
        }
        uint8_t& of = table.of[PairFirst(searched)];
        if (of != 0) table.distinct = false;
        of = static_cast<uint8_t>(n++);
    }
    return table;
}

inline constexpr ProbeTable kOutsideSearch = MakeProbeTable(false);
inline constexpr ProbeTable kWithinSearch = MakeProbeTable(true);

static_assert(kOutsideSearch.distinct && kWithinSearch.distinct,
              "texts looked for in the same lines need pairs that begin with distinct bytes");
static_assert(kOutsideSearch.fit && kWithinSearch.fit, "a text longer than the probe's span");

// Eight bytes as one word; any order of the bytes will do, as long as the
// log and the probes are read alike.
inline uint64_t Word(const uint8_t* at) {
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

// The probe's text at `at`, all kProbeSpan bytes from there being readable.
static_assert(kProbeSpan == 24, "three words");
inline bool SpanMatches(const Probe& probe, const uint8_t* at) {
    uint64_t differ = ((Word(at) ^ Word(probe.text)) & Word(probe.mask)) |
                      ((Word(at + 8) ^ Word(probe.text + 8)) & Word(probe.mask + 8)) |
                      ((Word(at + 16) ^ Word(probe.text + 16)) & Word(probe.mask + 16));
    return differ == 0;
}

// The probe's whole text at `at`, byte by byte: near the edges of a block.
inline bool TextMatches(const Probe& probe, const uint8_t* at) {
    for (int32_t i = 0; i < probe.length; ++i)
        if (at[i] != static_cast<uint8_t>(probe.whole[i])) return false;
    return true;
}

// The separator line, longer than a probe's span, compared at a length
// known when compiling, which the compiler turns into a few words.
inline bool SeparatorAt(const uint8_t* at) {
#if __STDC_HOSTED__
    return __builtin_memcmp(at, kSeparatorText, kSeparatorLength) == 0;
#else
    for (int32_t i = 0; i < kSeparatorLength; ++i)
        if (at[i] != static_cast<uint8_t>(kSeparatorText[i])) return false;
    return true;
#endif
}

}  // namespace zephr

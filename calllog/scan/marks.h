// Marks of the callers log, 64 bytes at a time: where lines end and where
// the telltale pair of a searched text stands, so that the block scan visits
// only those places (see block_scan.h). The processor-specific forms give
// the same marks as the portable one; tests/calllog/scan_differential_test.cpp
// runs them all.
#pragma once

#include <stdint.h>

namespace zephr {

inline constexpr int32_t kStretch = 64;

// Bit i stands for byte i of the stretch.
struct StretchMarks {
    uint64_t lineEnds;    // CR
    uint64_t endMarks;    // byte 26
    uint64_t textStarts;  // a telltale pair begins here
};

enum class Marker : uint8_t { Portable, Sse2, Avx2 };
bool MarkerAvailable(Marker marker);
Marker BestMarker();

// Marks `stretches` stretches from at, one StretchMarks each; reads at[0]
// to at[64 * stretches], as a pair may begin at a stretch's last byte.
void MarkStretches(const uint8_t* at, int32_t stretches, StretchMarks* marks, Marker marker);

// The portable test of one pair, for those who check the marks.
bool IsTelltale(uint8_t first, uint8_t second);

}  // namespace zephr

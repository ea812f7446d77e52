// Where a file written from its start holds its last pairs of lines: the
// selection writes the pairs and tells, the bulletins read only the last ones.
#pragma once

#include <stdint.h>

namespace zephr {

// The bulletins show this many pairs.
inline constexpr int32_t kPlacedPairs = 15;

// The bytes written, and where each of the last kPlacedPairs pairs begins
// (pair k, counted from 0, at pairStart[k % kPlacedPairs]).
struct LastPairStarts {
    int64_t size = 0;
    int64_t pairStart[kPlacedPairs] = {};
};

}  // namespace zephr

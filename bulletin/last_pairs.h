// Where the rows of the bulletins begin in the selection file: its last pairs.
#pragma once

#include <stdint.h>

#include "core/last_pair_starts.h"
#include "core/text_handle.h"

namespace zephr {

// The bulletins show this many rows, the last pairs of the selection.
inline constexpr int kBulletinRows = kPlacedPairs;

// Leaves selection, open for reading at its start, at the first of its last
// kBulletinRows pairs: older lines are passed over without being cut, or not
// read at all where places says where the last pairs begin and the file is
// still as the selection wrote it.
void SkipToLastPairs(TextHandle& selection, int32_t selectedCount, const LastPairStarts* places);

}  // namespace zephr

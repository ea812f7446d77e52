// The session pairs, without those of the excluded caller, go to the
// selection file; the session file is erased.
#pragma once

#include <stdint.h>

#include "app/phase.h"
#include "core/text_handle.h"

namespace zephr {

// Where the selection wrote its last pairs, for a reader that needs only
// those: the bytes written, and where each of the last kPlacedPairs kept
// pairs begins (pair k, counted from 0, at pairStart[k % kPlacedPairs]).
inline constexpr int32_t kPlacedPairs = 15;
struct SelectionPlaces {
    int64_t size = 0;
    int64_t pairStart[kPlacedPairs] = {};
};

// Both handles closed on entry. Returns the number of pairs kept, with the
// session file erased and the selection file open for reading at its start.
// opened runs once both files are open, before the first status message.
// places, when given, learns where the pairs went.
int32_t SelectCallers(TextHandle& sessionFile, TextHandle& selectionFile,
                      const ShortText& excludedName, PhaseOpened opened,
                      SelectionPlaces* places = nullptr);

// A pair is dropped when its first line holds the excluded name; an empty
// name excludes nobody.
bool IsExcluded(const ShortText& firstLine, const ShortText& excludedName);

}  // namespace zephr

// The session pairs, without those of the excluded caller, go to the
// selection file.
#pragma once

#include <stdint.h>

#include "core/last_pair_starts.h"
#include "core/text_handle.h"

namespace zephr {

// sessionFile is open for reading at its start, selectionFile created and
// empty; both are left open, the session file read to its end. Returns the
// number of pairs kept; places, when given, learns where they went.
int32_t SelectCallers(TextHandle& sessionFile, TextHandle& selectionFile,
                      const ShortText& excludedName, LastPairStarts* places = nullptr);

// Where a selection stands: the pairs it kept, and the selection file's
// bytes with the places of the last pairs. Wide: a log of many thousand
// calls still counts right.
struct Selected {
    int32_t count = 0;
    LastPairStarts places;
};

// The same from where an earlier selection stood: sessionFile at a pair's
// start, selectionFile open for writing with selected.places.size bytes in
// it; selected then stands at the session file's end as it reads.
void ContinueSelection(TextHandle& sessionFile, TextHandle& selectionFile,
                       const ShortText& excludedName, Selected& selected);

// A pair is dropped when its first line holds the excluded name; an empty
// name excludes nobody.
bool IsExcluded(const ShortText& firstLine, const ShortText& excludedName);

}  // namespace zephr

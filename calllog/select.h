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

// A pair is dropped when its first line holds the excluded name; an empty
// name excludes nobody.
bool IsExcluded(const ShortText& firstLine, const ShortText& excludedName);

}  // namespace zephr

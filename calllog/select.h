// The session pairs, without those of the excluded caller, go to the
// selection file; the session file is erased.
#pragma once

#include <stdint.h>

#include "app/phase.h"
#include "core/text_handle.h"

namespace zephr {

// Both handles closed on entry. Returns the number of pairs kept, with the
// session file erased and the selection file open for reading at its start.
// opened runs once both files are open, before the first status message.
int32_t SelectCallers(TextHandle& sessionFile, TextHandle& selectionFile,
                      const ShortText& excludedName, PhaseOpened opened);

// A pair is dropped when its first line holds the excluded name; an empty
// name excludes nobody.
bool IsExcluded(const ShortText& firstLine, const ShortText& excludedName);

}  // namespace zephr

// The "last callers" bulletin, written twice side by side: a plain ASCII
// file and an ANSI colour file, with the 15 most recent selected callers.
#pragma once

#include <stdint.h>

#include "app/config.h"
#include "app/phase.h"
#include "calllog/select.h"
#include "core/text_handle.h"

namespace zephr {

// The 15th row: the most recent caller shown, handed on to the notices.
struct LastCaller {
    ShortText name;     // its CallerName, not filled, normally ending in a blank
    ShortText onLine;   // the first line of its pair
    ShortText offLine;  // the second line of its pair
};

// selection is open for reading at its start; ascii and ansi are bound.
// On return selection and ascii are closed and ansi is still open.
// opened runs once both bulletins are created, before the first status message.
// With places, the last pairs are read where the selection wrote them,
// unless the file is no longer as it was written.
LastCaller WriteBulletins(const Config& config, int32_t selectedCount, TextHandle& selection,
                          TextHandle& ascii, TextHandle& ansi, PhaseOpened opened,
                          const SelectionPlaces* places = nullptr);

}  // namespace zephr

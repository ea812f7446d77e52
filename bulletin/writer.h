// The "last callers" bulletin, written twice side by side: a plain ASCII
// file and an ANSI colour file, with the 15 most recent selected callers.
#pragma once

#include <stdint.h>

#include "core/last_pair_starts.h"
#include "core/text_handle.h"

namespace zephr {

// The 15th row: the most recent caller shown, handed on to the notices.
struct LastCaller {
    ShortText Name;     // its CallerName, not filled, normally ending in a blank
    ShortText OnLine;   // the first line of its pair
    ShortText OffLine;  // the second line of its pair
};

// selection is open for reading at its start, ascii and ansi created and
// empty; all three are left open. With places, the last pairs are read
// where the selection wrote them, unless the file is no longer as it was
// written.
LastCaller WriteBulletins(const ShortText& boardName, int32_t selectedCount, TextHandle& selection,
                          TextHandle& ascii, TextHandle& ansi,
                          const LastPairStarts* places = nullptr);

// The ANSI bulletin's last bytes, right before it is closed: the colours
// back to the terminal's usual grey on black.
[[nodiscard]] FileStatus FinishAnsiBulletin(TextHandle& ansi);

}  // namespace zephr

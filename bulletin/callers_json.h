// The bulletin's rows as data, for the board's web page and its bots: a
// JSON file in UTF-8, the same on every platform.
//
//   {"version": 1, "board": "...", "written": "YYYY-MM-DDTHH:MM", "callers": [
//   {"row": 1, "name": "...", "on": "HH:MM", "off": "HH:MM", "speed": "...",
//    "new_user": false, "download": false, "upload": false, "message": false,
//    "dropped_carrier": false, "chat": false},
//   ...
//   ]}
//
// One caller a line, in the order of the row numbers (row 1, the most
// recent caller, first); the bulletin's empty rows are left out.
#pragma once

#include <stdint.h>

#include "core/last_pair_starts.h"
#include "core/short_text.h"
#include "core/text_handle.h"

namespace zephr {

// The format of the file; a change that a reader must know of raises it.
inline constexpr int kCallersJsonVersion = 1;

// selection is open for reading at its start, json created and empty; both
// are left open. The rows are those WriteBulletins shows for the same
// selection (see bulletin/writer.h), the time the run's clock.
void WriteCallersJson(const ShortText& boardName, int32_t selectedCount, TextHandle& selection,
                      TextHandle& json, const LastPairStarts* places = nullptr);

// One text as a JSON string, quotes included: code page 437 decoded to
// UTF-8, the quote, the backslash and the control bytes (0-31 and 127)
// escaped. Appended to out in pieces that fit a ShortText; each full piece
// goes to json.
void WriteJsonString(TextHandle& json, const ShortText& text);

}  // namespace zephr

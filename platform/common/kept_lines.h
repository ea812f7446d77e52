// The lines KeepStandardErrorLine (process.h) keeps for the end of the
// process, for the ports that keep them (POSIX, Windows).
#pragma once

namespace zephr::platform {

// Writes the kept lines with WriteStandardErrorLine, in the order kept,
// each once `ready` says standard error takes it (the first refusal drops
// the rest); then none is kept.
void WriteKeptLines(bool (*ready)());

}  // namespace zephr::platform

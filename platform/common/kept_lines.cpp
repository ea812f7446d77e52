/*
 * Holds up to three error lines, packed end to end in one buffer with their lengths beside it,
 * until WriteKeptLines hands them out and empties the store.
 */
#include "platform/common/kept_lines.h"

#include <stdint.h>

#include "platform/limits.h"
#include "platform/process.h"

namespace zephr::platform {

namespace {

// The lines kept for the end of the process, one after the other.
constexpr int32_t kKeptLinesCapacity = 3 * kErrorLineCapacity;
uint8_t gKeptLines[kKeptLinesCapacity];
int32_t gKeptLengths[3];
int gKeptCount = 0;

}  // namespace

void KeepStandardErrorLine(const uint8_t* text, int32_t length) {
    constexpr int kMostLines = sizeof gKeptLengths / sizeof gKeptLengths[0];
    // A fourth line is dropped; the first three stay.
    if (gKeptCount == kMostLines) return;
    int32_t at = 0;
    for (int i = 0; i < gKeptCount; ++i) at += gKeptLengths[i];
    if (length > kKeptLinesCapacity - at) length = kKeptLinesCapacity - at;
    for (int32_t i = 0; i < length; ++i) gKeptLines[at + i] = text[i];
    gKeptLengths[gKeptCount++] = length;
}

void WriteKeptLines(bool (*ready)()) {
    int32_t at = 0;
    // Each line starts where the one before ended: lengths 10 and 5 put the starts at 0 and 10.
    for (int i = 0; i < gKeptCount; at += gKeptLengths[i++]) {
        if (!ready()) break;
        WriteStandardErrorLine(gKeptLines + at, gKeptLengths[i]);
    }
    gKeptCount = 0;
}

}  // namespace zephr::platform

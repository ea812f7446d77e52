#include "calllog/select.h"

#include "app/console.h"
#include "core/bytes.h"
#include "core/stop.h"

namespace zephr {

namespace {

constexpr uint8_t kCr = 13, kLf = 10, kEndMark = 26;
// A pair whose lines are whole text lines: two of 255 bytes, each with CR LF.
constexpr int32_t kPairWindow = 2 * (ShortText::kCapacity + 2);

bool IsExcludedBytes(const uint8_t* line, int32_t length, const ShortText& excludedName) {
    return !excludedName.Empty() && length > 0 &&
           FindBytes(line, length, excludedName.Bytes(), excludedName.Length()) != nullptr;
}

// The end of a line at `at` that reads back exactly as it stands: at most
// 255 bytes, then CR LF. nullptr for any other line.
const uint8_t* PlainLineEnd(const uint8_t* at, const uint8_t* end) {
    int32_t span = static_cast<int32_t>(end - at);
    const uint8_t* cr =
        FindByte(at, span < ShortText::kCapacity + 1 ? span : ShortText::kCapacity + 1, kCr);
    if (cr == nullptr || cr + 1 >= end || cr[1] != kLf) return nullptr;
    return cr + 2;
}

// The pairs at the front of the buffer whose lines read back as they stand
// are copied (or dropped) as they are, a run of kept pairs in one write.
// Returns the number of pairs passed; 0 when the next pair needs the
// line-by-line way (a long line, a lone CR, the end of the file).
int32_t CopyPlainPairs(TextHandle& sessionFile, TextHandle& selectionFile,
                       const ShortText& excludedName, int32_t& selectedCount) {
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    bool last = false;
    StopOnIoError(PeekTextBytes(sessionFile, kPairWindow, bytes, count, last));
    const uint8_t* end = bytes + count;
    if (const uint8_t* mark = FindByte(bytes, count, kEndMark)) end = mark;
    const uint8_t* at = bytes;
    const uint8_t* kept = bytes;  // start of the run of kept pairs not yet written
    int32_t pairs = 0;
    for (;;) {
        const uint8_t* second = PlainLineEnd(at, end);
        const uint8_t* next = second ? PlainLineEnd(second, end) : nullptr;
        if (next == nullptr) break;
        if (IsExcludedBytes(at, static_cast<int32_t>(second - 2 - at), excludedName)) {
            StopOnIoError(WriteTextBytes(selectionFile, kept, static_cast<int32_t>(at - kept)));
            kept = next;
        } else {
            ++selectedCount;
        }
        ++pairs;
        at = next;
    }
    StopOnIoError(WriteTextBytes(selectionFile, kept, static_cast<int32_t>(at - kept)));
    ConsumeTextBytes(sessionFile, static_cast<int32_t>(at - bytes));
    return pairs;
}

void CopyOnePair(TextHandle& sessionFile, TextHandle& selectionFile, const ShortText& excludedName,
                 int32_t& selectedCount) {
    ShortText first, second;
    StopOnIoError(ReadTextLine(sessionFile, first));
    StopOnIoError(ReadTextLine(sessionFile, second));
    if (IsExcluded(first, excludedName)) return;
    StopOnIoError(WriteTextLine(selectionFile, first));
    StopOnIoError(WriteTextLine(selectionFile, second));
    ++selectedCount;
}

}  // namespace

bool IsExcluded(const ShortText& firstLine, const ShortText& excludedName) {
    return !excludedName.Empty() && TextPos(excludedName, firstLine) > 0;
}

int32_t SelectCallers(TextHandle& sessionFile, TextHandle& selectionFile,
                      const ShortText& excludedName, PhaseOpened opened) {
    StopOnIoError(OpenTextRead(sessionFile));
    StopOnIoError(CreateText(selectionFile));
    int32_t selectedCount = 0;  // wide: a log of many thousand calls still counts right
    opened();
    StatusLine("Sorting last callers");
    for (;;) {
        bool atEnd = false;
        StopOnIoError(TextEof(sessionFile, atEnd));
        if (atEnd) break;
        bool blocks = kTextBufferSize >= kPairWindow + 1;
        if (blocks && CopyPlainPairs(sessionFile, selectionFile, excludedName, selectedCount) > 0)
            continue;
        CopyOnePair(sessionFile, selectionFile, excludedName, selectedCount);
    }
    StopOnIoError(CloseText(sessionFile));
    StopOnIoError(CloseText(selectionFile));
    StopOnIoError(EraseFile(sessionFile));
    StopOnIoError(OpenTextRead(selectionFile));
    return selectedCount;
}

}  // namespace zephr

#include "calllog/select.h"

#include "app/console.h"
#include "core/stop.h"

namespace zephr {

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
    ShortText first, second;
    for (;;) {
        bool atEnd = false;
        StopOnIoError(TextEof(sessionFile, atEnd));
        if (atEnd) break;
        StopOnIoError(ReadTextLine(sessionFile, first));
        StopOnIoError(ReadTextLine(sessionFile, second));
        if (IsExcluded(first, excludedName)) continue;
        StopOnIoError(WriteTextLine(selectionFile, first));
        StopOnIoError(WriteTextLine(selectionFile, second));
        ++selectedCount;
    }
    StopOnIoError(CloseText(sessionFile));
    StopOnIoError(CloseText(selectionFile));
    StopOnIoError(EraseFile(sessionFile));
    StopOnIoError(OpenTextRead(selectionFile));
    return selectedCount;
}

}  // namespace zephr

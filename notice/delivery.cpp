#include "notice/delivery.h"

#include "console/progress.h"
#include "core/byte_file.h"
#include "core/bytes.h"
#include "core/stop.h"
#include "core/text_handle.h"
#include "platform/limits.h"

namespace zephr {

ShortText UserNumberText;

namespace {

ByteFile gUserFile;
// Whole records per read (platform/limits.h); the last piece of the file
// may be shorter. The DOS build reads fewer: its data and its stack share
// one segment of 64 KiB.
uint8_t gOwnRecords[kUserRecordsPerRead * kUserRecordSize];
// Where the records are read to: the module's own room, or a larger one lent by the run.
uint8_t* gRecords = gOwnRecords;
int32_t gRecordsSize = sizeof gOwnRecords;
TextHandle gAnsiTemplate;
TextHandle gAsciiTemplate;
TextHandle gAnsiPersonal;
TextHandle gAsciiPersonal;

// The records of one read: every 256 bytes, and what is left at the end.
// The name area is searched where it stands, as TextPos would search it.
int32_t ScanRecords(const uint8_t* bytes, int32_t count, const ShortText& name, int32_t& counter) {
    int32_t matches = 0;
    for (int32_t at = 0; at < count; at += kUserRecordSize) {
        ++counter;
        int32_t left = count - at;
        int32_t area = left < kUserNameArea ? left : kUserNameArea;
        if (!name.Empty() && FindBytes(bytes + at, area, name.Bytes(), name.Length()) == nullptr)
            continue;
        UserNumberText = IntToText(counter);
        ++matches;
        StatusLine("User found!");
    }
    return matches;
}

// A later lookup of the run: the first one's messages again, the number it set kept.
void ShowLookupAgain(const ShortText& name, int32_t matches) {
    StatusLine(ShortText("Searching for ") + name);
    for (int32_t i = 0; i < matches; ++i) StatusLine("User found!");
}

// The macro lines, then the template's bytes up to its end mark.
void Deliver(TextHandle& source, TextHandle& personal, const char* status) {
    const FileStatus opened = OpenTextRead(source);
    // The template of the working folder, not the board's: said so.
    StopOnIoError(opened, "the template ");
    StopOnIoError(AppendOrCreate(personal));
    StopOnIoError(WriteTextLine(personal, "@CLS@"));
    StopOnIoError(WriteTextLine(personal, "@BREAKOFF@"));
    StatusLine(status);
    for (;;) {
        bool atEnd = false;
        StopOnIoError(TextEof(source, atEnd));
        if (atEnd) break;
        uint8_t byte = 0;
        StopOnIoError(ReadTextChar(source, byte));
        StopOnIoError(WriteTextChar(personal, byte));
    }
    StopOnIoError(CloseText(source));
    StopOnIoError(CloseText(personal));
}

}  // namespace

void ReadUserFileThrough(uint8_t* bytes, int32_t size) {
    size = size / kUserRecordSize * kUserRecordSize;
    if (size <= static_cast<int32_t>(sizeof gOwnRecords)) return;
    gRecords = bytes;
    gRecordsSize = size;
}

bool FindUserNumber(const ShortText& bbsDir, const ShortText& name, int32_t* matches) {
    StopOnIoError(OpenByteFile(gUserFile, bbsDir + "\\MWORK\\USERS.DAT"));
    StatusLine(ShortText("Searching for ") + name);
    int32_t counter = 0;  // wide: boards with more than 32,767 records work
    int32_t found = 0;
    for (;;) {
        int32_t got = 0;
        StopOnIoError(ReadBytes(gUserFile, gRecords, gRecordsSize, got));
        if (got == 0) break;
        found += ScanRecords(gRecords, got, name, counter);
    }
    StopOnIoError(CloseByteFile(gUserFile));
    if (matches != nullptr) *matches = found;
    return found > 0;
}

void DeliverPersonalDisplay(const ShortText& bbsDir, const ShortText& callerName,
                            const char* base) {
    UserLookups fresh;
    DeliverPersonalDisplay(bbsDir, callerName, base, fresh);
}

void DeliverPersonalDisplay(const ShortText& bbsDir, const ShortText& callerName, const char* base,
                            UserLookups& lookups) {
    // An empty name would match every record, and an unknown one has no
    // files of its own: neither gets a delivery.
    if (callerName.Empty()) return;
    if (lookups.scanned) {
        ShowLookupAgain(callerName, lookups.matches);
    } else {
        (void)FindUserNumber(bbsDir, callerName, &lookups.matches);
        lookups.scanned = true;
    }
    if (lookups.matches == 0) return;
    ShortText personal = bbsDir + "\\DISPLAY\\" + UserNumberText;
    BindFile(gAnsiTemplate, ShortText(base) + ".ANS");
    BindFile(gAsciiTemplate, ShortText(base) + ".BBS");
    BindFile(gAnsiPersonal, personal + ".ANS");
    BindFile(gAsciiPersonal, personal + ".BBS");
    Deliver(gAnsiTemplate, gAnsiPersonal, "Sending ANSI message");
    Deliver(gAsciiTemplate, gAsciiPersonal, "Sending Ascii message");
}

}  // namespace zephr

#include "notice/delivery.h"

#include "console/progress.h"
#include "core/byte_file.h"
#include "core/bytes.h"
#include "core/stop.h"
#include "core/text_handle.h"
#include "platform/limits.h"

namespace zephr {

namespace {

ByteFile gUserFile;
// Whole records per read (platform/limits.h); the last piece of the file
// may be shorter. The DOS build reads fewer: its data and its stack share
// one segment of 64 KiB. Where the run lends the callers log's larger room
// (DOS again), one record is room enough for a read without it.
constexpr int32_t kOwnRecords = kBulkTextBufferSize > kTextBufferSize ? 1 : kUserRecordsPerRead;
uint8_t gOwnRecords[kOwnRecords * kUserRecordSize];
TextHandle gAnsiTemplate;
TextHandle gAsciiTemplate;
TextHandle gAnsiPersonal;
TextHandle gAsciiPersonal;

// The records of one read: every 256 bytes, and what is left at the end.
// The name area is searched where it stands, as TextPos would search it.
void ScanRecords(const uint8_t* bytes, int32_t count, const ShortText& name, int32_t& counter,
                 UserRecords& found) {
    for (int32_t at = 0; at < count; at += kUserRecordSize) {
        ++counter;
        int32_t left = count - at;
        int32_t area = left < kUserNameArea ? left : kUserNameArea;
        if (!name.Empty() && FindBytes(bytes + at, area, name.Bytes(), name.Length()) == nullptr)
            continue;
        found.number = IntToText(counter);
        ++found.matches;
        StatusLine("User found!");
    }
}

// The lent room, whole records of it, when it is the larger.
RecordRoom RoomToUse(RecordRoom lent) {
    lent.Size = lent.Size / kUserRecordSize * kUserRecordSize;
    if (lent.Bytes == nullptr || lent.Size <= static_cast<int32_t>(sizeof gOwnRecords))
        return RecordRoom{gOwnRecords, static_cast<int32_t>(sizeof gOwnRecords)};
    return lent;
}

// A later lookup of the run: the first one's messages again.
void ShowLookupAgain(const ShortText& name, int32_t matches) {
    StatusLine(ShortText("Searching for ") + name);
    for (int32_t i = 0; i < matches; ++i) StatusLine("User found!");
}

// Bytes of the template into the personal file. A template saved with LF
// line ends is read as the callers log is (each lone LF a CR, every LF left
// right after a CR): each line end goes out as CR LF, or the caller's
// terminal draws a staircase.
void DeliverBytes(const TextHandle& source, TextHandle& personal, const uint8_t* bytes,
                  int32_t count) {
    if (!source.lfEnds) return StopOnIoError(WriteTextBytes(personal, bytes, count));
    static const uint8_t kCrLf[] = {kCr, kLf};
    for (const uint8_t* end = bytes + count; bytes < end;) {
        const uint8_t* stop = FindEitherByte(bytes, static_cast<int32_t>(end - bytes), kCr, kLf);
        const uint8_t* piece = stop ? stop : end;
        StopOnIoError(WriteTextBytes(personal, bytes, static_cast<int32_t>(piece - bytes)));
        if (stop == nullptr) return;
        if (*stop == kCr) StopOnIoError(WriteTextBytes(personal, kCrLf, sizeof kCrLf));
        bytes = stop + 1;
    }
}

// The template's bytes up to its end mark (a byte 26) or its end, a
// buffer at a time.
void CopyToEndMark(TextHandle& source, TextHandle& personal) {
    for (;;) {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        bool last = false;
        StopOnIoError(PeekTextBytes(source, source.capacity, bytes, count, last));
        const uint8_t* mark = FindByte(bytes, count, kEndMark);
        const int32_t taken = mark ? static_cast<int32_t>(mark - bytes) : count;
        DeliverBytes(source, personal, bytes, taken);
        if (mark || taken == 0) return;
        ConsumeTextBytes(source, taken);
    }
}

// The macro lines, then the template's bytes up to its end mark.
void Deliver(TextHandle& source, TextHandle& personal, const char* status) {
    source.lineEnds = LineEnds::FirstEnd;
    const FileStatus opened = OpenTextRead(source);
    // The template of the working folder, not the board's: said so.
    StopOnIoError(opened, "the template ");
    StopOnIoError(AppendOrCreate(personal));
    StopOnIoError(WriteTextLine(personal, "@CLS@"));
    StopOnIoError(WriteTextLine(personal, "@BREAKOFF@"));
    StatusLine(status);
    CopyToEndMark(source, personal);
    StopOnIoError(CloseText(source));
    StopOnIoError(CloseText(personal));
}

}  // namespace

UserRecords FindUserNumber(const ShortText& bbsDir, const ShortText& name, RecordRoom room) {
    const RecordRoom records = RoomToUse(room);
    StopOnIoError(OpenUserFile(gUserFile, bbsDir + "\\MWORK\\USERS.DAT"));
    StatusLine(ShortText("Searching for ") + name);
    int32_t counter = 0;  // wide: boards with more than 32,767 records work
    UserRecords found;
    for (;;) {
        int32_t got = 0;
        StopOnIoError(ReadBytes(gUserFile, records.Bytes, records.Size, got));
        if (got == 0) break;
        ScanRecords(records.Bytes, got, name, counter, found);
    }
    StopOnIoError(CloseByteFile(gUserFile));
    return found;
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
        ShowLookupAgain(callerName, lookups.found.matches);
    } else {
        lookups.found = FindUserNumber(bbsDir, callerName, lookups.room);
        lookups.scanned = true;
    }
    if (lookups.found.matches == 0) return;
    ShortText personal = bbsDir + "\\DISPLAY\\" + lookups.found.number;
    BindFile(gAnsiTemplate, ShortText(base) + ".ANS", platform::Links::Sysop);
    BindFile(gAsciiTemplate, ShortText(base) + ".BBS", platform::Links::Sysop);
    BindFile(gAnsiPersonal, personal + ".ANS");
    BindFile(gAsciiPersonal, personal + ".BBS");
    Deliver(gAnsiTemplate, gAnsiPersonal, "Sending ANSI message");
    Deliver(gAsciiTemplate, gAsciiPersonal, "Sending Ascii message");
}

}  // namespace zephr

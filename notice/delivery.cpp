#include "notice/delivery.h"

#include "app/console.h"
#include "core/byte_file.h"
#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

ShortText UserNumberText;

namespace {

ByteFile gUserFile;
// Whole records per read; the last piece of the file may be shorter.
#ifndef ZEPHR_USER_RECORDS_PER_READ
#define ZEPHR_USER_RECORDS_PER_READ 64  // the DOS build reads fewer: its data share 64 KiB
#endif
uint8_t gRecords[ZEPHR_USER_RECORDS_PER_READ * kUserRecordSize];
TextHandle gAnsiTemplate;
TextHandle gAsciiTemplate;
TextHandle gAnsiPersonal;
TextHandle gAsciiPersonal;

// The records of one read: every 256 bytes, and what is left at the end.
bool ScanRecords(const uint8_t* bytes, int32_t count, const ShortText& name, int32_t& counter) {
    bool matched = false;
    for (int32_t at = 0; at < count; at += kUserRecordSize) {
        ++counter;
        int32_t left = count - at;
        ShortText area =
            ShortText::FromBytes(bytes + at, left < kUserNameArea ? left : kUserNameArea);
        if (TextPos(name, area) == 0) continue;
        UserNumberText = IntToText(counter);
        matched = true;
        StatusLine("User found!");
    }
    return matched;
}

// The macro lines, then the template's bytes up to its end mark.
void Deliver(TextHandle& source, TextHandle& personal, const char* status) {
    StopOnIoError(OpenTextRead(source));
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

bool FindUserNumber(const Config& config, const ShortText& name) {
    StopOnIoError(OpenByteFile(gUserFile, config.BbsDir + "\\MWORK\\USERS.DAT"));
    StatusLine(ShortText("Searching for ") + name);
    int32_t counter = 0;  // wide: boards with more than 32,767 records work
    bool matched = false;
    for (;;) {
        int32_t got = 0;
        StopOnIoError(ReadBytes(gUserFile, gRecords, sizeof gRecords, got));
        if (got == 0) break;
        matched |= ScanRecords(gRecords, got, name, counter);
    }
    StopOnIoError(CloseByteFile(gUserFile));
    return matched;
}

void DeliverPersonalDisplay(const Config& config, const ShortText& callerName, const char* base) {
    // An empty name would match every record, and an unknown one has no
    // files of its own: neither gets a delivery.
    if (callerName.Empty()) return;
    if (!FindUserNumber(config, callerName)) return;
    ShortText personal = config.BbsDir + "\\DISPLAY\\" + UserNumberText;
    BindFile(gAnsiTemplate, ShortText(base) + ".ANS");
    BindFile(gAsciiTemplate, ShortText(base) + ".BBS");
    BindFile(gAnsiPersonal, personal + ".ANS");
    BindFile(gAsciiPersonal, personal + ".BBS");
    Deliver(gAnsiTemplate, gAnsiPersonal, "Sending ANSI message");
    Deliver(gAsciiTemplate, gAsciiPersonal, "Sending Ascii message");
}

}  // namespace zephr

#include "notice/delivery.h"

#include "app/console.h"
#include "core/byte_file.h"
#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

namespace {

ByteFile gUserFile;
// Whole records per read; the last piece of the file may be shorter.
uint8_t gRecords[64 * kUserRecordSize];
TextHandle gTemplate;
TextHandle gPersonal;

// The records of one read: every 256 bytes, and what is left at the end.
bool ScanRecords(const uint8_t* bytes, int32_t count, const ShortText& name, int32_t& counter,
                 ShortText& userNumber) {
    bool matched = false;
    for (int32_t at = 0; at < count; at += kUserRecordSize) {
        ++counter;
        int32_t left = count - at;
        ShortText area = ShortText::FromBytes(bytes + at, left < kUserNameArea ? left : kUserNameArea);
        if (TextPos(name, area) == 0) continue;
        userNumber = IntToText(counter);
        matched = true;
        StatusLine("User found!");
    }
    return matched;
}

void Deliver(const ShortText& templateName, const ShortText& personalName, const char* status) {
    BindFile(gTemplate, templateName);
    BindFile(gPersonal, personalName);
    StopOnIoError(OpenTextRead(gTemplate));
    StopOnIoError(AppendOrCreate(gPersonal));
    StopOnIoError(WriteTextLine(gPersonal, "@CLS@"));
    StopOnIoError(WriteTextLine(gPersonal, "@BREAKOFF@"));
    StatusLine(status);
    for (;;) {
        bool atEnd = false;
        StopOnIoError(TextEof(gTemplate, atEnd));
        if (atEnd) break;
        uint8_t byte = 0;
        StopOnIoError(ReadTextChar(gTemplate, byte));
        StopOnIoError(WriteTextChar(gPersonal, byte));
    }
    StopOnIoError(CloseText(gTemplate));
    StopOnIoError(CloseText(gPersonal));
}

}  // namespace

bool FindUserNumber(const Config& config, const ShortText& name, ShortText& userNumber) {
    StopOnIoError(OpenByteFile(gUserFile, config.BbsDir + "\\MWORK\\USERS.DAT"));
    StatusLine(ShortText("Searching for ") + name);
    int32_t counter = 0;  // wide: boards with more than 32,767 records work
    bool matched = false;
    for (;;) {
        int32_t got = 0;
        StopOnIoError(ReadBytes(gUserFile, gRecords, sizeof gRecords, got));
        if (got == 0) break;
        matched |= ScanRecords(gRecords, got, name, counter, userNumber);
    }
    StopOnIoError(CloseByteFile(gUserFile));
    return matched;
}

void DeliverPersonalDisplay(const Config& config, const ShortText& callerName, const char* base) {
    // An empty name would match every record, and an unknown one has no
    // files of its own: neither gets a delivery.
    if (callerName.Empty()) return;
    ShortText userNumber;
    if (!FindUserNumber(config, callerName, userNumber)) return;
    ShortText personal = config.BbsDir + "\\DISPLAY\\" + userNumber;
    Deliver(ShortText(base) + ".ANS", personal + ".ANS", "Sending ANSI message");
    Deliver(ShortText(base) + ".BBS", personal + ".BBS", "Sending Ascii message");
}

}  // namespace zephr

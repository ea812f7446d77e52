#include "notice/notices.h"

#include "console/progress.h"
#include "core/names.h"
#include "core/stop.h"
#include "notice/delivery.h"
#include "platform/clock.h"

namespace zephr {

namespace {

#define ESC ZEPHR_ESC

struct NoticeEvent {
    bool NoticeSettings::*notify;
    const char* words;
    const char* code;
    const char* status;
    const char* asciiWords;
    const char* ansiWords;
    const char* templateBase;
};

// The order of this table is the order of the blocks in the notice files.
const NoticeEvent kEvents[] = {
    {&NoticeSettings::carrier, "dropped carrier", "DR1", "Loss of carrier detected for last user",
     " dropped carrier on ", ESC "[33m dropped carrier on ", "ZEPHRDRP"},
    {&NoticeSettings::newUser, "new user", "NU1", "Last caller was a new user",
     " first called @BOARDNAME@ on ", ESC "[33m first called @BOARDNAME@ on ", "ZEPHRNEW"},
    {&NoticeSettings::upload, "upload", "UL1", "Last caller uploaded file(s)",
     " uploaded file(s) on ", ESC "[33m uploaded file(s) on ", "ZEPHRUPL"},
    {&NoticeSettings::badPassword, "bad password", "PA1", "Incorrect password attemp",
     " entered bad password on ", ESC "[33m entered bad password on ", "ZEPHRPWD"},
};

struct Stamp {
    ShortText date;  // DD/MM/YYYY
    ShortText time;  // HH:MM
};

Stamp ReadStamp() {
    platform::LocalTime now = platform::ReadLocalTime();
    return Stamp{TwoDigits(now.day) + "/" + TwoDigits(now.month) + "/" + IntToText(now.year),
                 TwoDigits(now.hour) + ":" + TwoDigits(now.minute)};
}

ShortText Rule(int dashes) {
    return ShortText::Repeat(glyph::kHorizontal, dashes) + ShortText::Repeat(glyph::kSquare, 1);
}

void WriteBoth(TextHandle& ansi, TextHandle& ascii, const ShortText& ansiLine,
               const ShortText& asciiLine) {
    StopOnIoError(WriteTextLine(ansi, ansiLine));
    StopOnIoError(WriteTextLine(ascii, asciiLine));
}

// The name as the caller typed it, shown: no control byte of it reaches
// the notices, which every caller may read.
void WriteBlock(TextHandle& ansi, TextHandle& ascii, const NoticeEvent& event,
                const ShortText& typedName, const Stamp& stamp) {
    const ShortText name = ShownText(typedName);
    ShortText when = stamp.date + " at " + stamp.time + ".";
    WriteBoth(ansi, ascii, "@CLS@", "@CLS@");
    ShortText heading = ShortText("Message from " ZEPHR_PROGRAM_TITLE " ") + Rule(24);
    WriteBoth(ansi, ascii, ShortText(ESC "[1;37m") + heading, heading);
    WriteBoth(ansi, ascii, ShortText(ESC "[32;1m ") + name + event.ansiWords + when,
              name + event.asciiWords + when);
    WriteBoth(ansi, ascii, ShortText(ESC "[1;37m") + Rule(55), Rule(55));
    WriteBoth(ansi, ascii, "@MORE@", "@MORE@");
}

}  // namespace

int SwitchedOnEvents(const NoticeSettings& settings, SwitchedOnEvent (&events)[kEventKinds]) {
    int count = 0;
    for (const NoticeEvent& event : kEvents)
        if (settings.*event.notify && count < kEventKinds)
            events[count++] = SwitchedOnEvent{event.words, event.templateBase};
    return count;
}

ShortText TwoDigits(int value) {
    ShortText digits = IntToText(value);
    return digits.Length() == 1 ? ShortText("0") + digits : digits;
}

ShortText NoticeName(const ShortText& callerName) {
    ShortText name = callerName;
    TextDelete(name, name.Length(), 1);
    return name;
}

void WriteNotices(const NoticeSettings& settings, const ShortText& callerName,
                  const ShortText& offLine, bool report, TextHandle& ansiNotice,
                  TextHandle& asciiNotice) {
    const ShortText name = NoticeName(callerName);
    const Stamp stamp = ReadStamp();
    if (!report) return;
    UserLookups lookups;
    for (const NoticeEvent& event : kEvents) {
        if (!(settings.*event.notify) || TextPos(ShortText(event.code), offLine) == 0) continue;
        StatusLine(event.status);
        WriteBlock(ansiNotice, asciiNotice, event, name, stamp);
        DeliverPersonalDisplay(settings.bbsDir, name, event.templateBase, lookups);
    }
}

}  // namespace zephr

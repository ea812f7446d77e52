/*
 * Writes a block of text for each event that the settings switch on and the off line mentions, to
 * an ANSI and a plain notice file side by side. WriteNotices reads the clock once, then for each
 * such event shows the status, writes the block and delivers the event's template, in that order.
 * All blocks of one call share one stamp and one set of user lookups, so they agree on the time.
 */
#include "notice/notices.h"

#include "console/progress.h"
#include "core/names.h"
#include "core/stop.h"
#include "notice/delivery.h"
#include "platform/clock.h"

namespace zephr {

namespace {

#define ESC ZEPHR_ESC

struct Stamp {
    ShortText date;  // DD/MM/YYYY
    ShortText time;  // HH:MM
};

Stamp ReadStamp() {
    platform::LocalTime now = platform::ReadLocalTime();
    // The 5th of March 1995 at 9:07 gives 05/03/1995 and 09:07.
    return Stamp{TwoDigits(now.day) + "/" + TwoDigits(now.month) + "/" + IntToText(now.year),
                 TwoDigits(now.hour) + ":" + TwoDigits(now.minute)};
}

ShortText Rule(int dashes) {
    return ShortText::Repeat(glyph::kHorizontal, dashes) + ShortText::Repeat(glyph::kSquare, 1);
}

void WriteBoth(TextHandle& ansi, TextHandle& ascii, const ShortText& ansiLine,
               const ShortText& asciiLine) {
    // The ANSI line goes first, and its result is checked before the plain line is tried.
    StopOnIoError(WriteTextLine(ansi, ansiLine));
    StopOnIoError(WriteTextLine(ascii, asciiLine));
}

// The name as the caller typed it, shown: no control byte of it reaches
// the notices, which every caller may read.
void WriteBlock(TextHandle& ansi, TextHandle& ascii, const char* ansiWords, const char* asciiWords,
                const ShortText& typedName, const Stamp& stamp) {
    const ShortText name = ShownText(typedName);
    ShortText when = stamp.date + " at " + stamp.time + ".";
    WriteBoth(ansi, ascii, "@CLS@", "@CLS@");
    ShortText heading = ShortText("Message from " ZEPHR_PROGRAM_TITLE " ") + Rule(24);
    WriteBoth(ansi, ascii, ShortText(ESC "[1;37m") + heading, heading);
    WriteBoth(ansi, ascii, ShortText(ESC "[32;1m ") + name + ansiWords + when,
              name + asciiWords + when);
    WriteBoth(ansi, ascii, ShortText(ESC "[1;37m") + Rule(55), Rule(55));
    WriteBoth(ansi, ascii, "@MORE@", "@MORE@");
}

}  // namespace

int SwitchedOnEvents(const NoticeSettings& settings, SwitchedOnEvent (&events)[kNoticeEvents]) {
    int count = 0;
    ForEachNotice([&]<int Row, int Notice>() {
        // count moves only for an event that is on, so the entries lie packed from 0; those past
        // the returned count are left as they were.
        if (settings.Notify[Notice])
            events[count++] = SwitchedOnEvent{kEvents[Row].words, kEvents[Row].templateBase};
    });
    return count;
}

ShortText TwoDigits(int value) {
    ShortText digits = IntToText(value);
    // 7 becomes 07, while 12 and longer numbers stay as they are.
    return digits.Length() == 1 ? ShortText("0") + digits : digits;
}

ShortText NoticeName(const ShortText& callerName) {
    ShortText name = callerName;
    TextDelete(name, name.Length(), 1);
    return name;
}

void WriteNotices(const NoticeSettings& settings, const ShortText& callerName,
                  const ShortText& offLine, bool report, TextHandle& ansiNotice,
                  TextHandle& asciiNotice, RecordRoom userFileRoom) {
    const ShortText name = NoticeName(callerName);
    const Stamp stamp = ReadStamp();
    if (!report) return;
    UserLookups lookups;
    lookups.room = userFileRoom;
    ForEachNotice([&]<int Row, int Notice>() {
        constexpr const Event& event = kEvents[Row];
        // This return leaves only the lambda, so an event passed over does not keep the later ones
        // from their turn.
        if (!settings.Notify[Notice] || TextPos(ShortText(event.noticeMark), offLine) == 0) return;
        StatusLine(event.status);
        WriteBlock(ansiNotice, asciiNotice, event.ansiWords, event.asciiWords, name, stamp);
        DeliverPersonalDisplay(settings.BbsDir, name, event.templateBase, lookups);
    });
}

}  // namespace zephr

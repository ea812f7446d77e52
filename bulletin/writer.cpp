/*
 * Draws one framed table into two files at once, in plain characters and with colour sequences.
 * WriteBulletins writes the head, moves the selection to its last pairs, then reads two lines for
 * each row, cuts them with CutCallerRow and draws them in file order, so the newest caller comes
 * last and has number 1. The drawing functions append from left to right through Bulletins, so the
 * order of the calls is the layout. Lines are mostly written in pieces, because colour sequences
 * take bytes but no width on the screen.
 */
#include "bulletin/writer.h"

#include "bulletin/caller_row.h"
#include "bulletin/last_pairs.h"
#include "core/names.h"
#include "core/stop.h"

namespace zephr {

namespace {

constexpr int kRows = kBulletinRows;

// A macro, because it is joined to the string literals beside it, which a constant could not be.
#define ESC ZEPHR_ESC
using glyph::kHorizontal;
using glyph::kSquare;
using glyph::kVertical;

// The five wide columns of the frame; the one-character mark columns of
// core/events.h follow.
constexpr int kColumnWidths[] = {4, 31, 7, 7, 8};

struct Bulletins {
    TextHandle& ascii;
    TextHandle& ansi;
};

void Write(TextHandle& f, const ShortText& text) {
    StopOnIoError(WriteText(f, text));
}
void WriteLine(TextHandle& f, const ShortText& text) {
    StopOnIoError(WriteTextLine(f, text));
}

// Both texts must take the same width on the screen, or the frames of the two files no longer
// match.
void WriteBoth(Bulletins& out, const ShortText& ascii, const ShortText& ansi) {
    Write(out.ascii, ascii);
    Write(out.ansi, ansi);
}

// text goes to the plain file too, so it must hold no colour sequences.
void WriteBoth(Bulletins& out, const ShortText& text) {
    WriteBoth(out, text, text);
}

void WriteLineBoth(Bulletins& out, const ShortText& ascii, const ShortText& ansi) {
    WriteLine(out.ascii, ascii);
    WriteLine(out.ansi, ansi);
}

ShortText Glyph(uint8_t byte) {
    return ShortText::Repeat(byte, 1);
}

// left, the five wide columns with joint between them, then afterWide.
ShortText WideRule(uint8_t left, uint8_t joint, uint8_t afterWide) {
    // The widths add up to 57 and the glyphs around them to 6, so the rule is 63 characters long.
    ShortText rule = Glyph(left);
    for (int i = 0; i < 5; ++i) {
        rule.Append(ShortText::Repeat(kHorizontal, kColumnWidths[i]));
        rule.AppendByte(i < 4 ? joint : afterWide);
    }
    return rule;
}

// A full rule: the wide part, then the mark columns closed by right.
ShortText FullRule(uint8_t left, uint8_t joint, uint8_t right) {
    ShortText rule = WideRule(left, joint, joint);
    for (int i = 0; i < kBulletinColumns; ++i)
        rule.AppendByte(kHorizontal).AppendByte(i < kBulletinColumns - 1 ? joint : right);
    return rule;
}

ShortText SmallBoxTop() {
    // The 62 blanks put the corner in column 63, right above the last glyph of WideRule, where the
    // mark columns begin.
    ShortText line = ShortText::Repeat(' ', 62) + Glyph(glyph::kTopLeft);
    for (int i = 0; i < kBulletinColumns; ++i)
        line.AppendByte(kHorizontal)
            .AppendByte(i < kBulletinColumns - 1 ? glyph::kTeeDown : glyph::kTopRight);
    return line;
}

void WriteTitle(Bulletins& out, const ShortText& title) {
    Write(out.ascii, title + Glyph(kVertical));
    Write(out.ansi, ShortText(ESC "[44;32m") + title + ESC "[37;1;40m" + Glyph(kVertical));
}

void WriteHead(Bulletins& out, const ShortText& boardName) {
    WriteLineBoth(out, "@CLS@@MOREOFF@", "@CLS@@MOREOFF@");
    WriteLine(out.ascii, ShortText("   " ZEPHR_PROGRAM_TITLE " for ") + boardName);
    // The name is cut where the line would pass 255 characters; the colour
    // switch after it is written whole.
    Write(out.ansi,
          ShortText(ESC "[33;1;44m   " ZEPHR_PROGRAM_TITLE " for " ESC "[32m") + boardName);
    WriteLine(out.ansi, ESC "[37;0;1;40m");
    WriteLineBoth(out, SmallBoxTop(), SmallBoxTop());

    // A mark column's title is two letters, one above the other.
    ShortText asciiTitles = WideRule(glyph::kTopLeft, glyph::kTeeDown, glyph::kTeeLeft);
    ShortText ansiTitles = asciiTitles;
    // Each mark column adds 18 bytes to the ANSI text but two characters on the screen: 63 + 6 *
    // 18 = 171 bytes, which still fit one text.
    ForEachColumn([&]<int Row, int>() {
        constexpr uint8_t letter = static_cast<uint8_t>(kEvents[Row].title[0]);
        asciiTitles.AppendByte(letter).AppendByte(kVertical);
        ansiTitles.Append(ESC "[44;32m").AppendByte(letter);
        ansiTitles.Append(ESC "[40;37m").AppendByte(kVertical);
    });
    WriteLineBoth(out, asciiTitles, ansiTitles);

    // Longer than one text in its ANSI form: written title by title.
    const char* titles[] = {" n\xF8 ", " Full name of the caller       ", " On at ", " Off at",
                            " Bauds  "};
    WriteBoth(out, Glyph(kVertical));
    // Each title is exactly as wide as its entry in kColumnWidths, its blanks included, so the
    // dividers meet the joints of the rules. A changed width needs a changed title.
    for (const char* title : titles) WriteTitle(out, title);
    ForEachColumn([&]<int Row, int>() {
        WriteTitle(out, Glyph(static_cast<uint8_t>(kEvents[Row].title[1])));
    });
    // Only ends the line that WriteTitle has built up in both files.
    WriteLineBoth(out, ShortText(), ShortText());

    ShortText middle = FullRule(glyph::kTeeRight, glyph::kCross, glyph::kTeeLeft);
    WriteLineBoth(out, middle, middle + " ");
}

// A negative count, from a field longer than its column, gives no blanks; the row then runs wider
// than the frame.
ShortText Blanks(int count) {
    return ShortText::Repeat(' ', count > 0 ? count : 0);
}

ShortText AsciiMark(bool set) {
    return Glyph(set ? kSquare : ' ');
}

// Each form shows one character and ends on a black background for the divider after it. Without
// colourOn the square keeps the foreground in force; with it, the foreground is set back to white
// afterwards.
ShortText AnsiMark(bool set, const char* colourOn) {
    if (!set) return ESC "[44m " ESC "[40m";
    if (colourOn == nullptr) return ShortText(ESC "[44m") + Glyph(kSquare) + ESC "[40m";
    return ShortText(colourOn) + Glyph(kSquare) + ESC "[40;37m";
}

void WriteMark(Bulletins& out, bool set, const char* colourOn) {
    WriteBoth(out, AsciiMark(set) + Glyph(kVertical), AnsiMark(set, colourOn) + Glyph(kVertical));
}

void WriteMarks(Bulletins& out, const CallerRow& row) {
    ForEachColumn([&]<int Row, int Column>() {
        WriteMark(out, row.*kColumnMarks[Column], kEvents[Row].markColour);
    });
}

// The fields from the log are what callers typed: shown, never obeyed
// (ShownText), each as wide as it was cut.
void WriteRow(Bulletins& out, int r, const CallerRow& row) {
    ShortText vertical = Glyph(kVertical);
    WriteBoth(out, vertical + " ", vertical + ESC "[44;1;34m ");
    // The first row drawn has number 15 and the last number 1, written 01 to keep two digits.
    if (16 - r < 10) WriteBoth(out, "0");
    WriteBoth(out, IntToText(16 - r));
    // The name's colour changes with the row: r = 1 gives 34, r = 2 gives 35, r = 3 gives 33, then
    // it starts again.
    WriteBoth(
        out, ShortText(" ") + vertical + " ",
        ShortText(" " ESC "[37;1;40m") + vertical + ESC "[44;1;" + IntToText(33 + r % 3) + "m ");
    WriteBoth(out, ShownText(row.CallerName));
    // With the blank before the name this fills the column's 31 characters.
    WriteBoth(out, Blanks(30 - row.CallerName.Length()));
    WriteBoth(out, vertical + " ", ShortText(ESC "[37;1;40m") + vertical + ESC "[44;36;1m ");
    // Nothing is filled here: a blank, a five-character time and a blank make the column's seven.
    WriteBoth(out, ShownText(row.OnTime));
    WriteBoth(out, ShortText(" ") + vertical,
              ShortText(" " ESC "[37;40;1m") + vertical + ESC "[44;37;1m");
    WriteBoth(out, ShortText(" ") + ShownText(row.OffTime));
    WriteBoth(out, ShortText(" ") + vertical,
              ShortText(" " ESC "[37;40;1m") + vertical + ESC "[44;32;1m");
    // Filled in front, so speeds line up on the right: a speed of five characters gets two blanks
    // before it, and the blank after it makes eight.
    WriteBoth(out, Blanks(7 - row.Speed.Length()));
    WriteBoth(out, ShownText(row.Speed));
    WriteBoth(out, ShortText(" ") + vertical, ShortText(" " ESC "[37;1;40m") + vertical);
    WriteMarks(out, row);
    WriteLineBoth(out, ShortText(), ShortText());
}

}  // namespace

LastCaller WriteBulletins(const ShortText& boardName, int32_t selectedCount, TextHandle& selection,
                          TextHandle& ascii, TextHandle& ansi, const LastPairStarts* places) {
    Bulletins out{ascii, ansi};
    WriteHead(out, boardName);
    SkipToLastPairs(selection, selectedCount, places);
    LastCaller last;
    for (int r = 1; r <= kRows; ++r) {
        ShortText first, second;
        StopOnIoError(ReadTextLine(selection, first));
        StopOnIoError(ReadTextLine(selection, second));
        CallerRow row = CutCallerRow(first, second);
        WriteRow(out, r, row);
        // The last pair read is the newest. Its name and lines are handed on as they were read,
        // not passed through ShownText.
        if (r == kRows) last = LastCaller{row.CallerName, first, second};
    }
    ShortText foot = FullRule(glyph::kBottomLeft, glyph::kTeeUp, glyph::kBottomRight) + " ";
    WriteLineBoth(out, foot, foot);
    WriteLineBoth(out, "@PAUSE@", "@PAUSE@");
    return last;
}

// WriteBulletins does not call this; the caller does, and gets the status back to act on instead
// of being stopped.
FileStatus FinishAnsiBulletin(TextHandle& ansi) {
    return WriteText(ansi, ZEPHR_ESC "[0;37;40m");
}

}  // namespace zephr

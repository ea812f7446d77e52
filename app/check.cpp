#include "app/check.h"

#include "app/config.h"
#include "app/run.h"
#include "calllog/checkpoint.h"
#include "calllog/extract.h"
#include "core/byte_file.h"
#include "core/cp437.h"
#include "core/stop.h"
#include "core/text_handle.h"
#include "notice/delivery.h"
#include "notice/notices.h"
#include "notice/reported.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zephr {

namespace {

// The status a run would stop with: that of the first problem in the order
// a run meets them.
int gStatus = 0;

// The callers log and the templates are read through this one; the calls
// of the log are written to the null device, so no work file is made.
TextHandle gReading;
TextHandle gNowhere;

void Passed(ErrorLine& line, const char* more = nullptr) {
    line.Add(": ok");
    if (more != nullptr) line.Add(", ").Add(more);
    line.Report();
}

// A problem a run would stop for with `code`; words, when given, follow
// what the line says already.
void Failed(ErrorLine& line, int code, const char* words = nullptr) {
    if (words == nullptr)
        line.Add(": ").Add(CodeWords(code));
    else
        line.Add(words);
    line.Report();
    if (gStatus == 0) gStatus = ExitCodeOf(code);
}

// A drive with no folder set stops a run as a path not found; the line says
// which setting to make.
void Checked(ErrorLine& line, IoStatus status, const ShortText& name = ShortText()) {
    // Without a name, a drive that is not mapped is told in the code's plain words, as there is no
    // letter to show.
    if (!status.Failed()) return Passed(line);
    if (status.Code() != kInvalidDrive || name.Empty()) return Failed(line, status.Code());
    // Positions in a ShortText start at 1, so this is the drive letter: "c:\bbs" gives C, and the
    // line asks for ZEPHR_DRIVE_C.
    const uint8_t letter[1] = {UpperCase(name.At(1))};
    line.Add(": drive ").Add(letter, 1).Add(": is not mapped; set ZEPHR_DRIVE_").Add(letter, 1);
    Failed(line, kPathNotFound, " to the folder that holds it");
}

// A template, the sysop's own file, is read as a delivery reads it: its
// line ends are settled by the first of them, which may be a long way in.
IoStatus TemplateLook(const ShortText& name, bool& lfEnds) {
    BindFile(gReading, name, platform::Links::Sysop);
    gReading.lineEnds = LineEnds::FirstEnd;
    IoStatus s = OpenTextRead(gReading);
    for (bool last = false; !s.Failed() && !gReading.endsSettled && !last;) {
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        s = PeekTextBytes(gReading, gReading.capacity, bytes, count, last);
        ConsumeTextBytes(gReading, count);
    }
    lfEnds = gReading.lfEnds;
    gReading.lineEnds = LineEnds::Cr;
    if (gReading.mode == HandleMode::Closed) return s;
    const IoStatus closed = CloseText(gReading);
    return s.Failed() ? s : closed;
}

IoStatus WriteLookAt(const ShortText& name, bool folder = false) {
    return platform::WriteLook(name.Bytes(), NameLength(name), folder);
}

[[noreturn]] void Finish() {
    platform::EndProcess(gStatus);
}

// Line 1 to 13 are there and read; false when the rest cannot be told.
bool CheckConfig(Config& config) {
    ErrorLine line;
    line.AddNameTried(ShortText(kConfigName));
    bool exists = false;
    if (IoStatus s = FileExists(kConfigName, exists); s.Failed() || !exists) {
        Failed(line, s.Failed() ? s.Code() : kPathNotFound, s.Failed() ? nullptr : ": not found");
        return false;
    }
    int lines = 0;
    if (IoStatus s = CountConfigLines(lines); s.Failed()) {
        Failed(line, s.Code());
        return false;
    }
    if (ConfigFileMark() == ConfigMark::Utf16) {
        line.Add(": ").Add(kUtf16Words).Report();
        gStatus = kPathNotFound;
        return false;
    }
    if (lines < kConfigLines) {
        ShortText words = ShortText("has ") + IntToText(lines) + " line" + (lines == 1 ? "" : "s") +
                          ", needs " + IntToText(kConfigLines);
        line.Add(": ").Add(words);
        line.Report();
        gStatus = kPathNotFound;
        return false;
    }
    const IoStatus read = LoadConfig(config);
    if (read.Failed() && read.Code() != kInvalidNumericFormat) {
        Failed(line, read.Code());
        return false;
    }
    Passed(line);
    ErrorLine number;
    number.Add("line 3 (a number)");
    if (read.Failed())
        Failed(number, kInvalidNumericFormat,
               ": not a number (a decimal or $ hexadecimal integer)");
    else
        Passed(number);
    return true;
}

// The characters of a UTF-8 line that code page 437 has no glyph for, each
// once, in the file's own bytes.
ShortText WithoutGlyph(const ShortText& line) {
    ShortText named;
    for (int at = 1; at <= line.Length();) {
        const Utf8Character c = Utf8CharacterAt(line.Bytes() + at - 1, line.Length() - at + 1);
        const int length = c.length == 0 ? 1 : c.length;
        uint8_t byte = 0;
        const ShortText character = TextCopy(line, at, length);
        if ((c.length == 0 || !Cp437ByteOf(c.codePoint, byte)) && TextPos(character, named) == 0)
            named.Append(named.Empty() ? "" : " ").Append(character);
        at += length;
    }
    return named;
}

// The text lines go into the bulletins in code page 437: a file marked as
// UTF-8 is turned into it, '?' where a character has no glyph; one without
// a mark is taken as it stands, so UTF-8 there shows as box pieces.
void CheckTextLines() {
    Config asWritten;
    (void)LoadConfig(asWritten, true);  // CheckConfig told a failure already
    constexpr struct {
        int number;
        ShortText Config::*setting;
        const char* what;
    } kTextLines[] = {{1, &Config::BoardName, "board name"},
                      {2, &Config::ExcludedName, "excluded name"}};
    for (const auto& text : kTextLines) {
        const ShortText& held = asWritten.*text.setting;
        ErrorLine line;
        line.Add("line ").Add(IntToText(text.number)).Add(" (").Add(text.what).Add(") ").Add(held);
        if (ConfigFileMark() == ConfigMark::Utf8) {
            const ShortText missing = WithoutGlyph(held);
            if (missing.Empty()) continue;
            line.Add(": code page 437 has no glyph for ").Add(missing).Add(", written as ?");
        } else if (LooksLikeUtf8(held)) {
            line.Add(": looks like UTF-8: save as code page 437 or with a byte-order mark");
        } else {
            continue;
        }
        line.Report();
    }
}

void CheckSwitches(const Config& config) {
    SwitchedOnEvent events[kNoticeEvents];
    const int count = SwitchedOnEvents(NoticeSettingsOf(config), events);
    ErrorLine line;
    line.Add("switches (lines ").Add(IntToText(kFirstSwitchLine)).Add(" to ");
    line.Add(IntToText(kFirstSwitchLine + kNoticeEvents - 1)).Add("): ok, ");
    if (count == 0) line.Add("no event reported");
    for (int i = 0; i < count; ++i) line.Add(i == 0 ? "reporting " : ", ").Add(events[i].words);
    line.Report();
}

// A name the platform would cut names another file: its setting's line
// says so in place of the look, and a run halts with 3.
bool NameTooLong(const Config& config, int line) {
    for (int place = 0; place < kNamedSettingCount; ++place) {
        if (kNamedSettings[place].line != line || NameLengthTooLong(config, place) == 0) continue;
        ErrorLine said;
        Failed(said.Add(NameTooLongWords(config, place)), kPathNotFound, "");
        return true;
    }
    return false;
}

// Whether the log is there to be read.
bool CheckCallersLog(const Config& config) {
    if (NameTooLong(config, 6)) return false;
    const ShortText name = config.BbsDir + "\\MWORK\\CALLERS.LOG";
    ErrorLine line;
    line.Add("callers log ").AddNameTried(name);
    bool exists = false;
    if (IoStatus s = FileExists(name, exists); s.Failed()) {
        Checked(line, s, name);
        return false;
    }
    if (!exists) {
        if (!line.NamedByDriveSetting())
            line.Add(": not found (line 6 of ZEPHR.CFG names the board directory)");
        else
            line.Add(": not found");
        line.Report();
        if (gStatus == 0) gStatus = 4;
        return false;
    }
    BindFile(gReading, name);
    ReadAsCallersLog(gReading);
    if (IoStatus s = OpenTextRead(gReading); s.Failed()) {
        Checked(line, s);
        return false;
    }
    BindFile(gNowhere, "NUL");
    if (IoStatus s = CreateText(gNowhere); s.Failed()) {
        Checked(line, s);
        return false;
    }
    gNowhere.device = false;  // nothing reads the null device: it takes whole buffers
    const CallCount count = CountCalls(gReading, gNowhere, config.ExcludedName);
    const int32_t calls = count.calls;
    const bool lfEnds = gReading.lfEnds;
    int64_t size = 0;
    StopOnIoError(TextFileSize(gReading, size));
    StopOnIoError(CloseText(gReading));
    StopOnIoError(CloseText(gNowhere));
    gReading.lineEnds = LineEnds::Cr;
    gReading.passOverEndMarks = false;
    if (calls == 0 && size > 0) {
        ErrorLine().AddNoCallIn(name, size).Report();
        return true;
    }
    line.Add(": ok, ").Add(lfEnds ? "LF" : "CR LF").Add(" line ends, ");
    line.Add(IntToText(calls)).Add(calls == 1 ? " call" : " calls");
    // The bulletin's fifteen rows are counted after the left-out caller's calls.
    const int32_t selected = calls - count.leftOut;
    if (count.leftOut > 0) {
        line.Add(", ").Add(IntToText(selected)).Add(" after ").Add(config.ExcludedName);
        line.Add(" is left out");
        if (selected < 15) line.Add(": no notice until 15 remain");
    } else if (calls < 15) {
        line.Add(" (fewer than 15: no notice until it holds 15)");
    }
    line.Report();
    return true;
}

// Why the next run reads the whole log, in the order of ResumeVerdict.
constexpr const char* kFullReadWhy[] = {
    "",
    "--full asks for it",
    "there is no ZEPHRCHK.ZPH (no run has ended yet, or it was deleted)",
    "ZEPHRCHK.ZPH is damaged",
    "ZEPHRCHK.ZPH was written by another version",
    "line 2 or line 6 of ZEPHR.CFG changed since the last run",
    "the callers log is shorter than when the last run read it (rotated or cut)",
    "the first 4 KiB of the callers log changed (a new or another log)",
    "the callers log changed in the 4 KiB before the place where the last run stopped",
    "TEMP2.ZPH is missing or not as the last run left it",
};
static_assert(sizeof kFullReadWhy / sizeof *kFullReadWhy ==
              static_cast<int>(ResumeVerdict::SelectionChanged) + 1);

// Whether the next run goes on where the last one stopped, and why not.
void CheckResume(const Config& config, bool full) {
    const ShortText logName = config.BbsDir + "\\MWORK\\CALLERS.LOG";
    const ResumeFiles files = ResumeFilesOf(config, logName, gNowhere.buffer, gNowhere.capacity);
    const ResumePlan plan = PlanResume(files, full);
    ErrorLine line;
    line.Add("next run: ");
    if (plan.verdict == ResumeVerdict::Resumes) {
        const int64_t fresh = plan.logSize - plan.from.logOffset;
        line.Add("ok, goes on at byte ").Add(Int64ToText(plan.from.logOffset));
        line.Add(" of the callers log's ").Add(Int64ToText(plan.logSize)).Add(", reads ");
        line.Add(Int64ToText(fresh)).Add(fresh == 1 ? " new byte" : " new bytes");
    } else {
        line.Add("ok, reads the whole callers log (").Add(Int64ToText(plan.logSize));
        line.Add(" bytes): ").Add(kFullReadWhy[static_cast<int>(plan.verdict)]);
    }
    line.Report();
}

void CheckWritten(const char* what, const ShortText& name, bool folder = false) {
    ErrorLine line;
    line.Add(what).Add(" ");
    if (name.Empty()) {
        line.Add("(empty line)");
        return Passed(line, "sent to standard output");
    }
    line.AddNameTried(name);
    const IoStatus look = WriteLookAt(name, folder);
    if (look.Code() == kAccessDenied) {
        line.Add(": ").Add(CodeWords(kAccessDenied)).AddOtherOwner(name.Bytes(), NameLength(name));
        return Failed(line, kAccessDenied, "");
    }
    Checked(line, look, name);
}

// The file the runs' lock will be on, as a run chooses it, told by looks:
// ZEPHR.LCK where ZEPHR.CFG may not be written.
void CheckTurn() {
    const IoStatus config = WriteLookAt(kConfigName);
    if (config.Code() == kAccessDenied || config.Code() == kWriteProtected)
        return CheckWritten(
            "ZEPHR.CFG cannot be opened for writing, so runs take turns by a lock on",
            kLockFileName);
    ErrorLine line;
    line.Add("runs take turns by a lock on ").AddNameTried(ShortText(kConfigName));
    Checked(line, config);
}

void CheckUserFile(const Config& config, bool needed) {
    const ShortText name = config.BbsDir + "\\MWORK\\USERS.DAT";
    ErrorLine line;
    line.Add("user file ").AddNameTried(name);
    if (!needed) return Passed(line, "not read: no event is switched on");
    ByteFile users;
    if (IoStatus s = OpenByteFile(users, name); s.Failed()) return Checked(line, s, name);
    platform::FilePosition size = 0;
    // The status is kept rather than tested at once, so that the file is closed whether or not its
    // size could be had.
    const IoStatus sized = platform::FileSize(users.file, &size);
    (void)CloseByteFile(users);
    if (sized.Failed()) return Checked(line, sized);
    // Rounds up, which leaves whole files unchanged: with records of 256 bytes, 512 bytes give
    // (512 + 255) / 256 = 2.
    const int64_t records = (size + kUserRecordSize - 1) / kUserRecordSize;
    if (size % kUserRecordSize != 0) {
        line.Add(": its size, ").Add(IntToText(static_cast<int32_t>(size)));
        line.Add(" bytes, is no multiple of 256: the last record is cut short");
        line.Report();  // a run reads it all the same
        return;
    }
    line.Add(": ok, ").Add(IntToText(static_cast<int32_t>(records)));
    line.Add(records == 1 ? " record" : " records");
    line.Report();
}

constexpr const char* kTemplateEnds[] = {".ANS", ".BBS"};

void CheckTemplates(const SwitchedOnEvent* events, int count) {
    for (int i = 0; i < count; ++i)
        for (const char* extension : kTemplateEnds) {
            const ShortText name = ShortText(events[i].templateBase) + extension;
            ErrorLine line;
            line.Add("template for ").Add(events[i].words).Add(" ").AddNameTried(name);
            bool lfEnds = false;
            const IoStatus look = TemplateLook(name, lfEnds);
            if (look.Failed())
                Checked(line, look);
            else
                Passed(line, lfEnds ? "LF line ends" : "CR LF line ends");
        }
}

void CheckReported(const Config& config) {
    ErrorLine line;
    if (!config.ReportEachCallOnce) {
        line.Add("line 13 (each call reported once)");
        return Passed(line,
                      "off: every run reports the most recent call, one reported before too (set "
                      "it to Y for runs from cron or a timer)");
    }
    line.Add("line 13 (each call reported once): on, the call reported kept in ");
    line.AddNameTried(ShortText(kReportedName));
    Checked(line, WriteLookAt(kReportedName));
}

// Off unless line 14 names a JSON file; the replace writes beside it. A
// line that holds something else is said to be off in words of its own.
void CheckCallersJson(const Config& config) {
    if (NameTooLong(config, 14)) return;
    if (!config.CallersJsonPath.Empty())
        return CheckWritten("JSON file (line 14)", config.CallersJsonPath);
    ErrorLine line;
    line.Add("line 14 (the JSON file)");
    if (config.JsonLine.Empty()) return Passed(line, "off: no JSON file is written");
    line.Add(" ").Add(config.JsonLine);
    line.Add(": no name ending in .JSN or .JSON; the file is off").Report();
}

// A name on line 13, the Y or N of each call reported once: most likely the
// JSON file's, a line early.
void CheckReportLineHoldsNoName(const Config& config) {
    const ShortText& held = config.ReportLine;
    if (TextPos(".", held) == 0 && TextPos("\\", held) == 0 && TextPos("/", held) == 0) return;
    ErrorLine line;
    line.Add("line 13 (each call reported once) ").Add(held);
    line.Add(": a name, where Y or N belongs (the JSON file is named on line 14)").Report();
}

// Names the file system takes for one file: case and the blanks a name
// ends with aside, either slash.
bool NameOneFile(const ShortText& a, const ShortText& b) {
    int left = a.Length(), right = b.Length();
    while (left > 0 && a.At(left) == ' ') --left;
    while (right > 0 && b.At(right) == ' ') --right;
    if (left == 0 || left != right) return false;
    for (int i = 1; i <= left; ++i) {
        const uint8_t x = a.At(i) == '/' ? '\\' : UpperCase(a.At(i));
        const uint8_t y = b.At(i) == '/' ? '\\' : UpperCase(b.At(i));
        if (x != y) return false;
    }
    return true;
}

// Two settings naming one file: each run writes the one over the other (an
// "ASCII" bulletin with the ANSI one's colours), or into it.
void CheckOneFileEach(const Config& config) {
    for (int first = 0; first < kNamedSettingCount; ++first)
        for (int second = first + 1; second < kNamedSettingCount; ++second) {
            const NamedSetting& a = kNamedSettings[first];
            const NamedSetting& b = kNamedSettings[second];
            if (*a.longestEnding != '\0' || *b.longestEnding != '\0') continue;  // a folder
            if (!NameOneFile(config.*a.setting, config.*b.setting)) continue;
            ErrorLine line;
            line.Add("lines ").Add(IntToText(a.line)).Add(" and ").Add(IntToText(b.line));
            line.Add(" of ZEPHR.CFG name one file, ").Add(config.*b.setting).Add(": the ");
            line.Add(a.what).Add(" and the ").Add(b.what).Add(" are written into it").Report();
        }
}

}  // namespace

void RunCheck(bool full) {
    Config config;
    if (!CheckConfig(config)) Finish();
    CheckTextLines();
    CheckSwitches(config);
    if (CheckCallersLog(config)) CheckResume(config, full);
    CheckTurn();
    CheckWritten("work file", "TEMP1.ZPH");
    CheckWritten("work file", "TEMP2.ZPH");
    CheckWritten("work file", kCheckpointName);
    if (!NameTooLong(config, 4)) CheckWritten("ASCII bulletin (line 4)", config.AsciiBulletinPath);
    if (!NameTooLong(config, 5)) CheckWritten("ANSI bulletin (line 5)", config.AnsiBulletinPath);
    if (!NameTooLong(config, 11)) CheckWritten("ANSI notice file (line 11)", config.AnsiNoticePath);
    if (!NameTooLong(config, 12))
        CheckWritten("ASCII notice file (line 12)", config.AsciiNoticePath);
    CheckOneFileEach(config);
    SwitchedOnEvent events[kNoticeEvents];
    const int count = SwitchedOnEvents(NoticeSettingsOf(config), events);
    CheckUserFile(config, count > 0);
    if (count > 0) {
        CheckWritten("DISPLAY folder", config.BbsDir + "\\DISPLAY", true);
    } else {
        ErrorLine display;
        display.Add("DISPLAY folder ").AddNameTried(config.BbsDir + "\\DISPLAY");
        Passed(display, "not written: no event is switched on");
    }
    CheckTemplates(events, count);
    CheckReported(config);
    CheckReportLineHoldsNoName(config);
    CheckCallersJson(config);
    Finish();
}

}  // namespace zephr

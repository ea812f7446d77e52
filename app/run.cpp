#include "app/run.h"

#include "app/config.h"
#include "bulletin/callers_json.h"
#include "bulletin/writer.h"
#include "calllog/checkpoint.h"
#include "calllog/extract.h"
#include "calllog/select.h"
#include "console/console.h"
#include "console/progress.h"
#include "core/byte_file.h"
#include "core/names.h"
#include "core/stop.h"
#include "core/text_handle.h"
#include "notice/delivery.h"
#include "notice/notices.h"
#include "notice/reported.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zephr {

namespace {

constexpr int kExitConfigMissing = 3;
constexpr int kExitLogMissing = 4;

// The work files of the run, in the working directory.
constexpr const char* kSessionName = "TEMP1.ZPH";
constexpr const char* kSelectionName = "TEMP2.ZPH";

// The files of the run, alive from start to end.
TextHandle gCallersLog;
TextHandle gSessionFile;
TextHandle gSelectionFile;
TextHandle gAsciiBulletin;
TextHandle gAnsiBulletin;
TextHandle gAnsiNotice;
TextHandle gAsciiNotice;
// The rooms of the two files the run moves in bulk, where the handles' own
// buffers are small (see kBulkTextBufferSize).
constexpr bool kBulkRooms = kBulkTextBufferSize > kTextBufferSize;
uint8_t gLogRoom[kBulkRooms ? kBulkTextBufferSize : 1];
uint8_t gSessionRoom[kBulkRooms ? kBulkTextBufferSize : 1];

// The JSON file's bytes go first to a file of this name beside it.
TextHandle gCallersJson;
bool gCallersJsonPending = false;  // made, or about to be, and not yet in its place
// The checkpoint's bytes go first to a file of their own, as the JSON file's.
TextHandle gCheckpointDraft;
bool gCheckpointPending = false;
// ZEPHR.CFG again, or ZEPHR.LCK, open from the start to the end for the lock on it.
ByteFile gRunLock;
// How a stop names ZEPHR.LCK; DOS sends no line, and its full data segment
// is spared the words.
#if __STDC_HOSTED__
constexpr const char* kLockFileRole =
    "ZEPHR.CFG cannot be opened for writing, so runs take turns by ";
#else
constexpr const char* kLockFileRole = nullptr;
#endif

// How long a run waits for another in the same directory: far longer than
// any run takes, short enough that a stuck one shows in the board's log.
constexpr int64_t kTurnWaitMs = 120000;
constexpr int kTurnPollMs = 20;

int64_t TurnWaitMilliseconds() {
    int64_t wait = 0;
    const char* setting = platform::TestSetting("ZEPHR_TEST_LOCK_WAIT");  // tests wait less
    if (setting == nullptr) return kTurnWaitMs;
    for (; *setting >= '0' && *setting <= '9' && wait < kTurnWaitMs; ++setting)
        wait = wait * 10 + (*setting - '0');
    return wait;
}

// Runs in one working directory share TEMP1.ZPH, TEMP2.ZPH, the bulletins
// and the notices, so they take turns: the lock on ZEPHR.CFG is the turn,
// one byte that runs of every platform lock alike. A ZEPHR.CFG that cannot
// be opened for writing would give some platforms a lock that keeps nobody
// out, so every platform's run locks ZEPHR.LCK instead.
// A run whose turn does not come stops as for a file it may not use.
void TakeTurn() {
    bool readOnly = false;
    const FileStatus config = OpenByteFileForLock(gRunLock, kConfigName, false, readOnly);
    if (readOnly)
        StopOnIoError(OpenByteFileForLock(gRunLock, kLockFileName, true, readOnly), kLockFileRole);
    else
        StopOnIoError(config);
    bool taken = false;
    StopOnIoError(TryLockByteFile(gRunLock, taken));
    if (taken) return;
    StatusLine("Waiting for another run");
    const int64_t start = platform::SteadyMilliseconds();
    const int64_t wait = TurnWaitMilliseconds();
    while (!taken) {
        if (platform::SteadyMilliseconds() - start >= wait) {
            const char* held = "held by another run all the time this one waited";
            StopForCause(kAccessDenied, gRunLock.name, held);
        }
        platform::PauseMilliseconds(kTurnPollMs);
        if (platform::BreakPending()) StopForBreak();
        StopOnIoError(TryLockByteFile(gRunLock, taken));
    }
}

bool Exists(const ShortText& name) {
    bool exists = false;
    StopOnIoError(FileExists(name, exists));
    return exists;
}

// The console's words, then the sysop's line on standard error.
[[noreturn]] void Halt(const ShortText& what, const ErrorLine& why, int status) {
    ConsoleWriteLine();
    ConsoleWriteLine(what + "... " ZEPHR_PROGRAM_TITLE " HALTED");
    why.SendToSysop();
    platform::EndProcess(status);
}

// A ZEPHR.CFG the run cannot go on with: the same words on the console and,
// with the folder it was taken in, on standard error; status 3.
[[noreturn]] void HaltOverConfig(const ShortText& words) {
    Halt(words, ErrorLine().Add(words).Add(" (in ").AddCurrentDirectory().Add(")"),
         kExitConfigMissing);
}

// A folder of that name is not the file, and the line says so rather than
// "not found".
[[noreturn]] void HaltForMissingConfig() {
    const ShortText name(kConfigName);
    ErrorLine why;
    const IoStatus folder = platform::WriteLook(name.Bytes(), name.Length(), true);
    if (folder.Code() == kIoOk || folder.Code() == kAccessDenied)
        why.AddNameTried(name).Add(" is a folder, not the configuration file");
    else
        why.Add(kConfigName).Add(" not found in ").AddCurrentDirectory();
    Halt(name + " not found", why, kExitConfigMissing);
}

// A log looked for on a drive's folder names the setting and the folder
// tried: the setting, not line 6, is then what the sysop has to mend.
ErrorLine CallersLogMissing(const ShortText& logName) {
    ErrorLine line;
    line.AddNameTried(logName).Add(" not found");
    if (!line.NamedByDriveSetting()) line.Add(" (line 6 of ZEPHR.CFG names the board directory)");
    return line;
}

// A ZEPHR.CFG short of lines would send the settings it lacks to standard
// output (the notices of a cron line that throws it away), and one in
// UTF-16 reads as lines of stray bytes: a halt, before anything else is
// read or written.
void HaltUnlessConfigWhole() {
    const int lines = ConfigLineCount();
    if (ConfigFileMark() == ConfigMark::Utf16)
        HaltOverConfig(ShortText(kConfigName) + " is " + kUtf16Words);
    if (lines >= kConfigLines) return;
    const ShortText words = ShortText(kConfigName) + " has " + IntToText(lines) + " line" +
                            (lines == 1 ? "" : "s") + ", needs " + IntToText(kConfigLines);
    HaltOverConfig(words);
}

// A name longer than the platform takes would reach it cut, and the run
// would write another file (a bulletin as .../LASTCA) with exit 0: a halt,
// before anything is written.
void HaltIfANameIsTooLong(const Config& config) {
    const int place = FirstNameTooLong(config);
    if (place < 0) return;
    HaltOverConfig(NameTooLongWords(config, place));
}

// A log with bytes in it that gave no call leaves the bulletin empty and
// reports nobody: a board that writes another form, most likely.
void WarnOfCallersLogWithoutCalls(TextHandle& log, int32_t calls) {
    if (calls > 0) return;
    int64_t size = 0;
    StopOnIoError(TextFileSize(log, size));
    if (size > 0) ErrorLine().Add("warning: ").AddNoCallIn(log.name, size).SendToSysop();
}

// Beside the JSON file, its extension replaced: LASTCALL.JSN writes LASTCALL.$$$.
ShortText TemporaryNameOf(const ShortText& jsonPath) {
    int dot = jsonPath.Length();
    while (dot > 1 && jsonPath.At(dot) != '.') --dot;
    return TextCopy(jsonPath, 1, dot) + "$$$";
}

// A run that stops leaves the JSON file as it was, and no part of the new one.
void DiscardCallersJson() {
    if (gCallersJsonPending) DiscardFile(gCallersJson);
}

void DiscardCheckpointDraft() {
    if (gCheckpointPending) DiscardFile(gCheckpointDraft);
}

// A run that stops at any point leaves no checkpoint for the next run to
// trust: it goes before the work files change, and comes back at the end.
void EraseCheckpoint() {
    bool exists = false;
    StopOnIoError(FileExists(kCheckpointName, exists, platform::Links::None));
    if (!exists) return;
    BindFile(gCheckpointDraft, kCheckpointName, platform::Links::None);
    StopOnIoError(EraseFile(gCheckpointDraft));
}

// The last file of a complete run: written whole under a name of its own,
// then put in place.
void WriteCheckpoint(Checkpoint& next, const ResumeFiles& files) {
    LookAtSelectionTail(files, next.selectionSize, next.selectionTailCrc);
    uint8_t record[kCheckpointSize];
    EncodeCheckpoint(next, record);
    BindFile(gCheckpointDraft, kCheckpointDraftName, platform::Links::None);
    ShareTextBuffer(gCheckpointDraft, gSessionFile);  // erased by now
    platform::CallAtEnd(DiscardCheckpointDraft);
    gCheckpointPending = true;
    StopOnIoError(CreateText(gCheckpointDraft));
    StopOnIoError(WriteTextBytes(gCheckpointDraft, record, kCheckpointSize));
    StopOnIoError(CloseText(gCheckpointDraft));
    StopOnIoError(ReplaceFile(gCheckpointDraft, kCheckpointName));
    gCheckpointPending = false;
}

// The log from the plan's place on: to the next checkpoint's place first,
// where the extraction's state is kept, then to the end.
int32_t ExtractFrom(const ResumePlan& plan, Checkpoint& next, int64_t& closedPairsEnd) {
    const bool resumes = plan.verdict == ResumeVerdict::Resumes;
    Extraction x = resumes ? plan.from.extraction : Extraction();
    if (resumes && !x.pairClosed) {
        x.openPairAt = TextWritten(gSessionFile);
        StopOnIoError(WriteTextLine(gSessionFile, plan.from.openLine));
    }
    EndTextReadAt(gCallersLog, next.logOffset);
    ContinueExtraction(x, gCallersLog, gSessionFile);
    next.extraction = x;
    closedPairsEnd = x.pairClosed ? TextWritten(gSessionFile) : x.openPairAt;
    next.lineEnds = {gCallersLog.endsSettled, gCallersLog.lfEnds};
    EndTextReadAt(gCallersLog, -1);
    ContinueExtraction(x, gCallersLog, gSessionFile);
    return x.calls;
}

// The session file's pairs up to the next checkpoint's place first, where
// the selection's state is kept with the open pair's first line, then the
// rest. The selection goes on from the plan's checkpoint where it resumes.
Selected SelectFrom(const ResumePlan& plan, Checkpoint& next, int64_t closedPairsEnd,
                    const ShortText& excludedName) {
    Selected selected = plan.verdict == ResumeVerdict::Resumes ? plan.from.selected : Selected();
    EndTextReadAt(gSessionFile, closedPairsEnd);
    ContinueSelection(gSessionFile, gSelectionFile, excludedName, selected);
    next.selected = selected;
    EndTextReadAt(gSessionFile, -1);
    if (!next.extraction.pairClosed) {
        StopOnIoError(ReadTextLine(gSessionFile, next.openLine));
        StopOnIoError(SeekText(gSessionFile, closedPairsEnd));
    }
    ContinueSelection(gSessionFile, gSelectionFile, excludedName, selected);
    return selected;
}

// The rows once more, as data for the board's web page and its bots:
// written whole under a name of their own, then put in the file's place,
// so that a reader at any moment finds the old file or the new one.
void WriteCallersJsonFile(const Config& config, int32_t selected, const LastPairStarts& places) {
    BindFile(gCallersJson, TemporaryNameOf(config.CallersJsonPath), platform::Links::None);
    ShareTextBuffer(gCallersJson, gSessionFile);  // erased by now
    platform::CallAtEnd(DiscardCallersJson);
    gCallersJsonPending = true;
    StopOnIoError(OpenTextRead(gSelectionFile));
    StopOnIoError(CreateText(gCallersJson));
    WriteCallersJson(config.BoardName, selected, gSelectionFile, gCallersJson, &places);
    StopOnIoError(CloseText(gSelectionFile));
    StopOnIoError(CloseText(gCallersJson));
    StopOnIoError(ReplaceFile(gCallersJson, config.CallersJsonPath));
    gCallersJsonPending = false;
}

}  // namespace

ResumeFiles ResumeFilesOf(const Config& config, const ShortText& logName, uint8_t* room,
                          int32_t roomSize) {
    return {logName,
            kSelectionName,
            SettingsCrc(config.ExcludedName, config.BbsDir),
            TextCrc(ZEPHR_VERSION),
            room,
            roomSize};
}

// Every file of the run is bound, opened and closed here, in the order the
// screen and a stop at any step need; the phases get open files.
void RunZephr(bool readLogInFull) {
    OpenConsole();
    if (!Exists(kConfigName)) HaltForMissingConfig();
    TakeTurn();
    StatusLine("Reading configuration");
    HaltUnlessConfigWhole();
    const Config config = ReadConfig();
    HaltIfANameIsTooLong(config);
    const ShortText logName = config.BbsDir + "\\MWORK\\CALLERS.LOG";
    if (!Exists(logName)) Halt(logName + " not found", CallersLogMissing(logName), kExitLogMissing);

    BindFile(gCallersLog, logName);
    ReadAsCallersLog(gCallersLog);
    if (kBulkRooms) {
        GiveTextRoom(gCallersLog, gLogRoom, kBulkTextBufferSize);
        GiveTextRoom(gSessionFile, gSessionRoom, kBulkTextBufferSize);
    }
    BindFile(gSessionFile, kSessionName, platform::Links::None);
    BindFile(gSelectionFile, kSelectionName, platform::Links::None);
    // The callers log's large buffer serves three files in turn: the log,
    // the selection file (first opened once the log is closed) and the user
    // file's records (read once both are closed).
    ShareTextBuffer(gSelectionFile, gCallersLog);
    const RecordRoom userFileRoom{gCallersLog.buffer, gCallersLog.capacity};
    BindFile(gAsciiBulletin, config.AsciiBulletinPath);
    BindFile(gAnsiBulletin, config.AnsiBulletinPath);

    // Where the last run stopped reading, when all it stood on still holds.
    // The session room reads them, free before the session file is made
    // and after it is erased.
    const ResumeFiles resumeFiles =
        ResumeFilesOf(config, logName, gSessionFile.buffer, gSessionFile.capacity);
    const ResumePlan plan = PlanResume(resumeFiles, readLogInFull);
    const bool resumes = plan.verdict == ResumeVerdict::Resumes;
    Checkpoint next = plan.next;
    EraseCheckpoint();

    // The callers log becomes the session file.
    StopOnIoError(CreateText(gSessionFile));
    StopOnIoError(OpenTextRead(gCallersLog));
    if (resumes) {
        StopOnIoError(StartTextReadAt(gCallersLog, plan.from.logOffset));
        if (plan.lineEnds.settled) SettleLineEnds(gCallersLog, plan.lineEnds.lfEnds);
    }
    DrawProgressScreen();
    StepRunning(kLogStepRow);
    StatusLine("Reading Callers log");
    platform::HoldForTest(platform::TestHold::CallersLog);
    int64_t closedPairsEnd = 0;
    const int32_t calls = ExtractFrom(plan, next, closedPairsEnd);
    WarnOfCallersLogWithoutCalls(gCallersLog, calls);
    StopOnIoError(CloseText(gCallersLog));
    StopOnIoError(CloseText(gSessionFile));

    // The session file becomes the selection file, and goes.
    StopOnIoError(OpenTextRead(gSessionFile));
    if (resumes)
        StopOnIoError(CutAndAppendText(gSelectionFile, plan.from.selected.places.size));
    else
        StopOnIoError(CreateText(gSelectionFile));
    StepDone(kLogStepRow);
    StepRunning(kSelectionStepRow);
    StatusLine("Sorting last callers");
    const Selected selection = SelectFrom(plan, next, closedPairsEnd, config.ExcludedName);
    const int32_t selected = selection.count;
    const LastPairStarts& places = selection.places;
    StopOnIoError(CloseText(gSessionFile));
    StopOnIoError(CloseText(gSelectionFile));
    StopOnIoError(EraseFile(gSessionFile));

    // The last pairs of the selection become the bulletins.
    StopOnIoError(OpenTextRead(gSelectionFile));
    StopOnIoError(CreateText(gAsciiBulletin));
    StopOnIoError(CreateText(gAnsiBulletin));
    StepDone(kSelectionStepRow);
    StepRunning(kBulletinStepRow);
    SetForeground(colour::kLightGrey);
    ConsoleWriteLine();
    StatusLine("Creating ANSI & Ascii bulletins");
    const LastCaller last = WriteBulletins(config.BoardName, selected, gSelectionFile,
                                           gAsciiBulletin, gAnsiBulletin, &places);
    StopOnIoError(CloseText(gSelectionFile));
    StopOnIoError(CloseText(gAsciiBulletin));
    // Both bulletins whole before the notices: a stop there leaves no
    // caller's colours bleeding past the ANSI one.
    StopOnIoError(FinishAnsiBulletin(gAnsiBulletin));

    // The last caller's events become notices and messages.
    const bool report = !config.ReportEachCallOnce || !ReportedBefore(last.OnLine, last.OffLine);
    BindFile(gAnsiNotice, config.AnsiNoticePath);
    BindFile(gAsciiNotice, config.AsciiNoticePath);
    StopOnIoError(AppendOrCreate(gAnsiNotice));
    StopOnIoError(AppendOrCreate(gAsciiNotice));
    WriteNotices(NoticeSettingsOf(config), last.Name, last.OffLine, report, gAnsiNotice,
                 gAsciiNotice, userFileRoom);

    StatusLine("Closing system files");
    StopOnIoError(CloseText(gAnsiBulletin));
    StopOnIoError(CloseText(gAsciiNotice));
    StopOnIoError(CloseText(gAnsiNotice));
    if (config.ReportEachCallOnce && report) KeepReported(last.OnLine, last.OffLine);
    if (!config.CallersJsonPath.Empty()) WriteCallersJsonFile(config, selected, places);
    WriteCheckpoint(next, resumeFiles);
    StepDone(kBulletinStepRow);
    StatusLine("Bulletins generated");
    SetBackground(colour::kBlack);
    SetForeground(colour::kLightGrey);
    ConsoleWriteLine();
    ConsoleWriteLine();
    ConsoleWriteLine("Zephrandolin Finished...");
    platform::EndProcess(0);
}

}  // namespace zephr

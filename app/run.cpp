#include "app/run.h"

#include "app/config.h"
#include "app/console.h"
#include "bulletin/writer.h"
#include "calllog/extract.h"
#include "calllog/select.h"
#include "core/stop.h"
#include "core/text_handle.h"
#include "core/byte_file.h"
#include "notice/delivery.h"
#include "notice/notices.h"
#include "notice/reported.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace zephr {

namespace {

constexpr int kExitConfigMissing = 3;
constexpr int kExitLogMissing = 4;
constexpr int kBlinkingYellow = 142;
constexpr int kWhite = 15;

// The files of the run, alive from start to end.
TextHandle gCallersLog;
TextHandle gSessionFile;
TextHandle gSelectionFile;
TextHandle gAsciiBulletin;
TextHandle gAnsiBulletin;
TextHandle gAnsiNotice;
TextHandle gAsciiNotice;
// ZEPHR.CFG again, open from the start to the end for the lock on it.
ByteFile gRunLock;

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
// and the notices, so they take turns: the lock on ZEPHR.CFG is the turn.
// A run whose turn does not come stops as for a file it may not use.
void TakeTurn() {
    StopOnIoError(OpenByteFile(gRunLock, kConfigName));
    bool taken = false;
    StopOnIoError(TryLockByteFile(gRunLock, taken));
    if (taken) return;
    StatusLine("Waiting for another run");
    const int64_t start = platform::SteadyMilliseconds();
    const int64_t wait = TurnWaitMilliseconds();
    while (!taken) {
        if (platform::SteadyMilliseconds() - start >= wait) {
            NoteFile(kConfigName, "held by another run all the time this one waited");
            StopOnIoError(kAccessDenied);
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
    ConsoleWriteLine(what + " not found... Zephrandolin v2.1 HALTED");
    why.SendUnlessTerminal();
    platform::EndProcess(status);
}

void DrawProgressScreen() {
    SetBackground(0);
    ClearScreen();
    SetForeground(15);
    SetBackground(1);
    ConsoleWriteLine("\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF ");
    ConsoleWriteLine("\xB3 Quintel BBS presents \xB3 ");
    ConsoleWriteLine("\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9 ");
    ConsoleWriteLine();
    SetBackground(0);
    SetForeground(14);
    ConsoleWriteLine("Zephrandolin v2.1 by Quelbrant");
    SetForeground(7);
    ConsoleWriteLine();
    SetForeground(15);
    SetBackground(1);
    ConsoleWriteLine(" \xFE  Searching entries in callers log...");
    ConsoleWriteLine(" \xFE  Sorting callers...                 ");
    ConsoleWriteLine(" \xFE  Creating bulletins...              ");
}

void SelectionRunning() {
    ProgressMark(7, kWhite);
    ProgressMark(8, kBlinkingYellow);
}

void BulletinsRunning() {
    ProgressMark(8, kWhite);
    ProgressMark(9, kBlinkingYellow);
    SetForeground(7);
    ConsoleWriteLine();
}

}  // namespace

void RunZephr() {
    OpenConsole();
    if (!Exists(kConfigName))
        Halt(kConfigName, ErrorLine().Add(kConfigName).Add(" not found in ").AddCurrentDirectory(),
             kExitConfigMissing);
    TakeTurn();
    StatusLine("Reading configuration");
    const Config config = ReadConfig();
    ShortText logName = config.BbsDir + "\\MWORK\\CALLERS.LOG";
    if (!Exists(logName))
        Halt(logName,
             ErrorLine().Add(logName).Add(" not found (line 6 of ZEPHR.CFG names the board directory)"),
             kExitLogMissing);

    BindFile(gCallersLog, logName);
    BindFile(gSessionFile, "TEMP1.ZPH");
    BindFile(gSelectionFile, "TEMP2.ZPH");
    // The callers log is closed before the selection file is first opened,
    // and both before the user file is read.
    ShareTextBuffer(gSelectionFile, gCallersLog);
    ReadUserFileThrough(gCallersLog.storage, kTextBufferSize);
    BindFile(gAsciiBulletin, config.AsciiBulletinPath);
    BindFile(gAnsiBulletin, config.AnsiBulletinPath);
    StopOnIoError(CreateText(gSessionFile));
    StopOnIoError(OpenTextRead(gCallersLog));

    DrawProgressScreen();
    ProgressMark(7, kBlinkingYellow);
    ExtractSessions(gCallersLog, gSessionFile);
    SelectionPlaces places;
    int32_t selected =
        SelectCallers(gSessionFile, gSelectionFile, config.ExcludedName, SelectionRunning, &places);
    LastCaller last = WriteBulletins(config, selected, gSelectionFile, gAsciiBulletin, gAnsiBulletin,
                                     BulletinsRunning, &places);
    const bool report = !config.ReportEachCallOnce || !ReportedBefore(last);
    WriteNotices(config, last, report, gAnsiNotice, gAsciiNotice);

    StatusLine("Closing system files");
    StopOnIoError(WriteText(gAnsiBulletin, "\x1B[0;37;40m"));
    StopOnIoError(CloseText(gAnsiBulletin));
    StopOnIoError(CloseText(gAsciiNotice));
    StopOnIoError(CloseText(gAnsiNotice));
    if (config.ReportEachCallOnce && report) KeepReported(last);
    ProgressMark(9, kWhite);
    StatusLine("Bulletins generated");
    SetBackground(0);
    SetForeground(7);
    ConsoleWriteLine();
    ConsoleWriteLine();
    ConsoleWriteLine("Zephrandolin Finished...");
    platform::EndProcess(0);
}

}  // namespace zephr

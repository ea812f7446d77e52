// The process around the run: start, user break and end.
#pragma once

#include <stdint.h>

namespace zephr::platform {

// Once, before anything else: break handling and the terminal.
void StartProcess();

// True once for each user break (Ctrl-C, Ctrl-Break) noted since the last call.
bool TakeBreak();
// True while a break is noted and not yet taken; costs one load.
bool BreakPending();

// Runs the functions given to CallAtEnd (last given first), then ends the process.
[[noreturn]] void EndProcess(int status);
// The function is to run when the process ends; one given again is not
// added again (the console gives its screen dump each time it opens).
void CallAtEnd(void (*function)());

// The DOS build's command line (the words after ZEPHR): whether one of
// them is the switch /letter, in either case. False on the other builds,
// whose main reads its arguments itself.
bool CommandSwitchGiven(char letter);

// The text of an environment setting meant for tests only, or nullptr.
const char* TestSetting(const char* name);

// The steps where a test may hold a run, to look at it or break it there:
// the callers log about to be read, the user file about to be searched.
enum class TestHold : uint8_t { CallersLog, UserFile };
// Tests only: where ZEPHR_TEST_HOLD_LOG or ZEPHR_TEST_HOLD_USERS names a
// pipe (outside the board), the run opens it at that step and reads it to
// its end before it goes on; a break ends the wait, and the run's next
// step acts on it. Otherwise, and on DOS, nothing.
void HoldForTest(TestHold step);

// One line of the program's own words, with the platform's line end ("\n";
// "\r\n" on Windows), in one write; a failure is ignored, as nothing is left
// to tell it to. On DOS nothing goes out: standard error is the screen the
// run draws on there.
void WriteStandardErrorLine(const uint8_t* text, int32_t length);
// The same line kept for the end of the process: written right after the
// terminal is put back, below the final screen, where the sysop at it reads
// it. A few lines are kept; later ones are dropped. Not on DOS.
void KeepStandardErrorLine(const uint8_t* text, int32_t length);
// The same on standard output: the usage, the version and the check's
// lines (not on DOS, which answers its one option in its start-up). False when the line did
// not go out whole, so that a usage sent to a full disk is no success.
bool WriteStandardOutputLine(const uint8_t* text, int32_t length);
// Whether standard error is a terminal or console (always on DOS): there
// the screen the run draws, and the stop message, say what a line would,
// and a line of its own would land in the middle of that screen.
bool StandardErrorIsTerminal();

// The current directory in the platform's own form (/srv/bbs/zephr,
// C:\BBS\ZEPHR), at most capacity bytes of it; its length, 0 when it cannot
// be told (on DOS, where only the line on standard error would show it).
int32_t CurrentDirectory(uint8_t* into, int32_t capacity);

}  // namespace zephr::platform

// ZEPHR.CFG: twelve lines in fixed order, known by their line number alone,
// and an optional thirteenth and fourteenth.
#pragma once

#include <stdint.h>

#include "core/file_status.h"
#include "core/short_text.h"
#include "notice/notices.h"
#include "platform/io_status.h"

namespace zephr {

// The settings that name a file, each with the longest ending a run puts
// after it, in the order a run meets them: a name longer than the platform
// takes would be cut, and name another file.
inline constexpr int kNamedSettingCount = 6;

struct Config {
    ShortText BoardName;              // 1
    ShortText ExcludedName;           // 2
    int16_t ReservedNumber = 0;       // 3, read and otherwise unused
    ShortText AsciiBulletinPath;      // 4
    ShortText AnsiBulletinPath;       // 5
    ShortText BbsDir;                 // 6, without a closing backslash
    bool NotifyCarrier = false;       // 7
    bool NotifyNewUser = false;       // 8
    bool NotifyUpload = false;        // 9
    bool NotifyBadPassword = false;   // 10
    ShortText AnsiNoticePath;         // 11
    ShortText AsciiNoticePath;        // 12
    bool ReportEachCallOnce = false;  // 13, optional: older files have twelve lines
    ShortText CallersJsonPath;        // 14, optional: empty (no file) unless a JSON name
    // Lines 13 and 14 as written, for the check to tell what they hold.
    ShortText ReportLine;
    ShortText JsonLine;
    // The lines of kNamedSettings in the file, counted whole: past the 255
    // characters a text holds too.
    int32_t NameLineLengths[kNamedSettingCount] = {};
};

struct NamedSetting {
    int line;
    ShortText Config::*setting;
    const char* what;
    const char* longestEnding;  // what a run puts after it, "" for a whole path
};
inline constexpr NamedSetting kNamedSettings[kNamedSettingCount] = {
    {4, &Config::AsciiBulletinPath, "ASCII bulletin", ""},
    {5, &Config::AnsiBulletinPath, "ANSI bulletin", ""},
    {6, &Config::BbsDir, "board directory",
     "\\MWORK\\CALLERS.LOG"},  // DISPLAY\99999.ANS is no longer
    {11, &Config::AnsiNoticePath, "ANSI notice file", ""},
    {12, &Config::AsciiNoticePath, "ASCII notice file", ""},
    {14, &Config::CallersJsonPath, "JSON file", ""},
};

inline constexpr const char* kConfigName = "ZEPHR.CFG";
// Runs of every platform take turns by a lock on ZEPHR.CFG opened for
// writing; where it cannot be opened so (read-only), by one on this file
// beside it, made when missing, never written and never erased.
inline constexpr const char* kLockFileName = "ZEPHR.LCK";
// The lines a run needs; the thirteenth is optional.
inline constexpr int kConfigLines = 12;

// The byte-order mark ZEPHR.CFG starts with, as its last reading found it.
// UTF-16 is no text the program reads: a run halts with 3 and these words.
enum class ConfigMark : uint8_t { None, Utf8, Utf16 };
ConfigMark ConfigFileMark();
inline constexpr const char* kUtf16Words = "saved as UTF-16 (\"Unicode\"): save it as plain text";

// How many lines ZEPHR.CFG has before its end, counted up to kConfigLines:
// a shorter file would send the settings it lacks to standard output.
int ConfigLineCount();
// The same without the stop, for the check: the code a run would stop with.
FileStatus CountConfigLines(int& lines);

// Reads ZEPHR.CFG of the current directory, whose lines may end with CR LF,
// CR or LF, a UTF-8 byte-order mark at its start passed over; a failed file
// operation or a bad number on line 3 ends the run.
Config ReadConfig();
// The same without the stop: every setting that could be read (the lines
// after a bad number on line 3 too), and the code a run would stop with.
// Lines 1 and 2 of a file marked as UTF-8 are read in code page 437, '?'
// for a character without a glyph there, unless asWritten.
FileStatus LoadConfig(Config& config, bool asWritten = false);

// The switches, in the order of the notices of core/events.h: a notice
// event's switch is line kFirstSwitchLine plus its place.
inline constexpr bool Config::*kNoticeSwitches[] = {
    &Config::NotifyCarrier,
    &Config::NotifyNewUser,
    &Config::NotifyUpload,
    &Config::NotifyBadPassword,
};
static_assert(sizeof kNoticeSwitches / sizeof kNoticeSwitches[0] == kNoticeEvents,
              "a switch for each notice event of core/events.h");
inline constexpr int kFirstSwitchLine = 7;

// What the configuration says for the notices.
NoticeSettings NoticeSettingsOf(const Config& config);

// A flag line is on exactly when its first character is Y or y.
bool FlagIsOn(const ShortText& line);

// Line 14 names the JSON file only when it ends in .JSN or .JSON, in any
// case, blanks after it dropped as the file system drops them: anything
// else, a stray line of an older file say, is no file.
ShortText JsonPathOf(const ShortText& line);

// The length of the name the setting at `place` of kNamedSettings gives,
// when the platform would cut it, else 0; a setting that names no file
// (line 14 off) is never too long.
int32_t NameLengthTooLong(const Config& config, int place);
// The first setting whose name is too long, or -1.
int FirstNameTooLong(const Config& config);
// "line 4 of ZEPHR.CFG (ASCII bulletin) is 80 characters long, more than
// the 79 a name can have"; for line 6 with its ending: "... is 62
// characters long: with \MWORK\CALLERS.LOG that is 80, more than ...".
ShortText NameTooLongWords(const Config& config, int place);

}  // namespace zephr

#include "app/config.h"

#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

namespace {

TextHandle gConfigFile;

// The reading goes on past a bad number on line 3, for the check to tell
// the lines after it, and ends at any other failure; the first failure is
// what a run stops with.
FileStatus gFirstFailure;
bool gReadingEnded = false;

void Keep(FileStatus status, bool goesOn = false) {
    if (!status.Failed()) return;
    if (!gFirstFailure.Failed()) gFirstFailure = status;
    if (!goesOn) gReadingEnded = true;
}

// A Linux or Windows editor may save it with LF line ends, or with the
// byte-order mark of UTF-8 in front, which is no part of line 1.
void OpenConfig() {
    gFirstFailure = FileStatus();
    gReadingEnded = false;
    gConfigFile.lineEnds = LineEnds::CrOrLf;
    BindFile(gConfigFile, kConfigName, platform::Links::Sysop);
    Keep(OpenTextRead(gConfigFile));
    if (gReadingEnded) return;
    constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    bool last = false;
    Keep(PeekTextBytes(gConfigFile, sizeof kByteOrderMark, bytes, count, last));
    if (!gReadingEnded && count >= 3 && bytes[0] == kByteOrderMark[0] &&
        bytes[1] == kByteOrderMark[1] && bytes[2] == kByteOrderMark[2])
        ConsumeTextBytes(gConfigFile, sizeof kByteOrderMark);
}

FileStatus CloseConfig() {
    if (gConfigFile.mode != HandleMode::Closed) Keep(CloseText(gConfigFile));
    return gFirstFailure;
}

ShortText ReadLine() {
    ShortText line;
    if (!gReadingEnded) Keep(ReadTextLine(gConfigFile, line));
    return line;
}

bool ReadFlag() {
    return FlagIsOn(ReadLine());
}

int16_t ReadNumber() {
    int16_t number = 0;
    if (gReadingEnded) return number;
    FileStatus read = ReadTextInteger(gConfigFile, number);
    const bool bad = read.Code() == kInvalidNumericFormat;
    Keep(read, bad);
    if (bad) Keep(SkipTextLine(gConfigFile));
    return number;
}

}  // namespace

NoticeSettings NoticeSettingsOf(const Config& config) {
    NoticeSettings settings;
    ForEachNotice(
        [&]<int, int Notice>() { settings.Notify[Notice] = config.*kNoticeSwitches[Notice]; });
    settings.BbsDir = config.BbsDir;
    return settings;
}

bool FlagIsOn(const ShortText& line) {
    return !line.Empty() && UpperCase(line.At(1)) == 'Y';
}

ShortText JsonPathOf(const ShortText& line) {
    constexpr const char* kEndings[] = {".JSN", ".JSON"};
    for (const char* ending : kEndings) {
        const ShortText end(ending);
        const int from = line.Length() - end.Length();
        if (from < 1) continue;  // a name before the ending
        bool ends = true;
        for (int i = 1; i <= end.Length() && ends; ++i)
            ends = UpperCase(line.At(from + i)) == end.At(i);
        if (ends) return line;
    }
    return ShortText();
}

FileStatus CountConfigLines(int& lines) {
    OpenConfig();
    for (lines = 0; lines < kConfigLines && !gReadingEnded; ++lines) {
        bool atEnd = false;
        Keep(TextEof(gConfigFile, atEnd));
        if (atEnd || gReadingEnded) break;
        Keep(SkipTextLine(gConfigFile));
    }
    return CloseConfig();
}

int ConfigLineCount() {
    int lines = 0;
    StopOnIoError(CountConfigLines(lines));
    return lines;
}

FileStatus LoadConfig(Config& config) {
    config = Config();
    OpenConfig();
    config.BoardName = ReadLine();
    config.ExcludedName = ReadLine();
    config.ReservedNumber = ReadNumber();
    config.AsciiBulletinPath = ReadLine();
    config.AnsiBulletinPath = ReadLine();
    config.BbsDir = ReadLine();
    ForEachNotice([&]<int, int Notice>() { config.*kNoticeSwitches[Notice] = ReadFlag(); });
    config.AnsiNoticePath = ReadLine();
    config.AsciiNoticePath = ReadLine();
    config.ReportEachCallOnce = ReadFlag();           // a missing line reads as empty: off
    config.CallersJsonPath = JsonPathOf(ReadLine());  // missing or not a JSON name: off
    return CloseConfig();
}

Config ReadConfig() {
    Config config;
    StopOnIoError(LoadConfig(config));
    return config;
}

}  // namespace zephr

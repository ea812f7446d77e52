#include "app/config.h"

#include "core/cp437.h"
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

// The line being read, counted from 1, and each line's length in the file:
// a line longer than a text holds is cut, and a name so cut is another file.
constexpr int kLinesRead = 14;
int gLine = 0;
int32_t gLineLengths[kLinesRead + 1];

void Keep(FileStatus status, bool goesOn = false) {
    if (!status.Failed()) return;
    if (!gFirstFailure.Failed()) gFirstFailure = status;
    if (!goesOn) gReadingEnded = true;
}

ConfigMark gMark = ConfigMark::None;

// A Linux or Windows editor may save it with LF line ends, or with a
// byte-order mark in front, which is no part of line 1.
void OpenConfig() {
    gMark = ConfigMark::None;
    gFirstFailure = FileStatus();
    gReadingEnded = false;
    gLine = 0;
    for (int32_t& length : gLineLengths) length = 0;
    gConfigFile.lineEnds = LineEnds::CrOrLf;
    BindFile(gConfigFile, kConfigName, platform::Links::Sysop);
    Keep(OpenTextRead(gConfigFile));
    if (gReadingEnded) return;
    constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    bool last = false;
    Keep(PeekTextBytes(gConfigFile, sizeof kByteOrderMark, bytes, count, last));
    if (gReadingEnded || count < 2) return;
    if ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)) {
        gMark = ConfigMark::Utf16;
    } else if (count >= 3 && bytes[0] == kByteOrderMark[0] && bytes[1] == kByteOrderMark[1] &&
               bytes[2] == kByteOrderMark[2]) {
        gMark = ConfigMark::Utf8;
        ConsumeTextBytes(gConfigFile, sizeof kByteOrderMark);
    }
}

FileStatus CloseConfig() {
    if (gConfigFile.mode != HandleMode::Closed) Keep(CloseText(gConfigFile));
    return gFirstFailure;
}

// As ReadTextLine, the rest of a long line counted as it is passed over.
ShortText ReadLine() {
    ShortText line;
    if (++gLine > kLinesRead || gReadingEnded) return line;
    Keep(ReadTextChars(gConfigFile, line, ShortText::kCapacity));
    int32_t& length = gLineLengths[gLine] = line.Length();
    for (ShortText rest; length >= ShortText::kCapacity && !gReadingEnded;
         length += rest.Length()) {
        Keep(ReadTextChars(gConfigFile, rest, ShortText::kCapacity));
        if (rest.Empty()) break;
    }
    if (!gReadingEnded) Keep(SkipTextLine(gConfigFile));
    return line;
}

// A text line of a file marked as UTF-8, in the board's code page: the
// bulletins and the log are code page 437. Paths keep their bytes.
ShortText ReadTextLine(bool asWritten) {
    const ShortText line = ReadLine();
    return gMark == ConfigMark::Utf8 && !asWritten ? Cp437FromUtf8(line) : line;
}

bool ReadFlag() {
    return FlagIsOn(ReadLine());
}

int16_t ReadNumber() {
    int16_t number = 0;
    ++gLine;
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
    int length = line.Length();
    while (length > 0 && line.At(length) == ' ') --length;
    for (const char* ending : kEndings) {
        const ShortText end(ending);
        const int from = length - end.Length();
        if (from < 1) continue;  // a name before the ending
        bool ends = true;
        for (int i = 1; i <= end.Length() && ends; ++i)
            ends = UpperCase(line.At(from + i)) == end.At(i);
        if (ends) return line;
    }
    return ShortText();
}

int32_t NameLengthTooLong(const Config& config, int place) {
    const NamedSetting& setting = kNamedSettings[place];
    const int32_t line = config.NameLineLengths[place];
    // Line 14 too long to tell its ending counts as a name: it may be one.
    const bool named = &setting != &kNamedSettings[kNamedSettingCount - 1] ||
                       !config.CallersJsonPath.Empty() || line > ShortText::kCapacity;
    int32_t length = line;
    for (const char* end = setting.longestEnding; *end != '\0'; ++end) ++length;
    return named && length > kNameLimit ? length : 0;
}

int FirstNameTooLong(const Config& config) {
    for (int place = 0; place < kNamedSettingCount; ++place)
        if (NameLengthTooLong(config, place) > 0) return place;
    return -1;
}

ShortText NameTooLongWords(const Config& config, int place) {
    const NamedSetting& setting = kNamedSettings[place];
    const bool ending = *setting.longestEnding != '\0';
    // Pieces and numbers in turn, joined in place: a join of texts copies
    // 255 bytes, and the DOS build has little room for the code of many.
    const char* const pieces[] = {"line ",
                                  " of ZEPHR.CFG (",
                                  setting.what,
                                  ") is ",
                                  " characters long",
                                  ending ? ": with " : "",
                                  setting.longestEnding,
                                  ending ? " that is " : "",
                                  ", more than the ",
                                  " a name can have"};
    const int32_t numbers[] = {setting.line, -1, -1, config.NameLineLengths[place],
                               -1,           -1, -1, ending ? NameLengthTooLong(config, place) : -1,
                               kNameLimit,   -1};
    ShortText words;
    for (int i = 0; i < 10; ++i) {
        for (const char* piece = pieces[i]; *piece != '\0'; ++piece)
            words.AppendByte(static_cast<uint8_t>(*piece));
        if (numbers[i] >= 0) words.Append(IntToText(numbers[i]));
    }
    return words;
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

ConfigMark ConfigFileMark() {
    return gMark;
}

FileStatus LoadConfig(Config& config, bool asWritten) {
    config = Config();
    OpenConfig();
    config.BoardName = ReadTextLine(asWritten);
    config.ExcludedName = ReadTextLine(asWritten);
    config.ReservedNumber = ReadNumber();
    config.AsciiBulletinPath = ReadLine();
    config.AnsiBulletinPath = ReadLine();
    config.BbsDir = ReadLine();
    ForEachNotice([&]<int, int Notice>() { config.*kNoticeSwitches[Notice] = ReadFlag(); });
    config.AnsiNoticePath = ReadLine();
    config.AsciiNoticePath = ReadLine();
    config.ReportLine = ReadLine();
    config.ReportEachCallOnce = FlagIsOn(config.ReportLine);  // a missing line reads as empty: off
    config.JsonLine = ReadLine();
    config.CallersJsonPath = JsonPathOf(config.JsonLine);  // missing or not a JSON name: off
    for (int place = 0; place < kNamedSettingCount; ++place)
        config.NameLineLengths[place] = gLineLengths[kNamedSettings[place].line];
    return CloseConfig();
}

Config ReadConfig() {
    Config config;
    StopOnIoError(LoadConfig(config));
    return config;
}

}  // namespace zephr

#include "app/config.h"

#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

namespace {

TextHandle gConfigFile;

// A Linux or Windows editor may save it with LF line ends, or with the
// byte-order mark of UTF-8 in front, which is no part of line 1.
void OpenConfig() {
    gConfigFile.lineEnds = LineEnds::CrOrLf;
    BindFile(gConfigFile, kConfigName);
    StopOnIoError(OpenTextRead(gConfigFile));
    constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    bool last = false;
    StopOnIoError(PeekTextBytes(gConfigFile, sizeof kByteOrderMark, bytes, count, last));
    if (count >= 3 && bytes[0] == kByteOrderMark[0] && bytes[1] == kByteOrderMark[1] &&
        bytes[2] == kByteOrderMark[2])
        ConsumeTextBytes(gConfigFile, sizeof kByteOrderMark);
}

ShortText ReadLine() {
    ShortText line;
    StopOnIoError(ReadTextLine(gConfigFile, line));
    return line;
}

bool ReadFlag() {
    return FlagIsOn(ReadLine());
}

}  // namespace

bool FlagIsOn(const ShortText& line) {
    return !line.Empty() && UpperCase(line.At(1)) == 'Y';
}

int ConfigLineCount() {
    OpenConfig();
    int lines = 0;
    for (; lines < kConfigLines; ++lines) {
        bool atEnd = false;
        StopOnIoError(TextEof(gConfigFile, atEnd));
        if (atEnd) break;
        StopOnIoError(SkipTextLine(gConfigFile));
    }
    StopOnIoError(CloseText(gConfigFile));
    return lines;
}

Config ReadConfig() {
    Config config;
    OpenConfig();
    config.BoardName = ReadLine();
    config.ExcludedName = ReadLine();
    StopOnIoError(ReadTextInteger(gConfigFile, config.ReservedNumber));
    config.AsciiBulletinPath = ReadLine();
    config.AnsiBulletinPath = ReadLine();
    config.BbsDir = ReadLine();
    config.NotifyCarrier = ReadFlag();
    config.NotifyNewUser = ReadFlag();
    config.NotifyUpload = ReadFlag();
    config.NotifyBadPassword = ReadFlag();
    config.AnsiNoticePath = ReadLine();
    config.AsciiNoticePath = ReadLine();
    config.ReportEachCallOnce = ReadFlag();  // a missing line reads as empty: off
    StopOnIoError(CloseText(gConfigFile));
    return config;
}

}  // namespace zephr

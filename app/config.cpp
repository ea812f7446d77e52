#include "app/config.h"

#include "core/stop.h"
#include "core/text_handle.h"

namespace zephr {

namespace {

TextHandle gConfigFile;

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

Config ReadConfig() {
    Config config;
    BindFile(gConfigFile, kConfigName);
    StopOnIoError(OpenTextRead(gConfigFile));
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
    config.CallersJsonPath = JsonPathOf(ReadLine());
    StopOnIoError(CloseText(gConfigFile));
    return config;
}

}  // namespace zephr

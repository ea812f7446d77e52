// ZEPHR.CFG: any bytes give the twelve settings the line rules define, or
// the stop for a bad number on line 3, and the count of lines that decides
// the halt. LoadConfig and CountConfigLines give the stop's code as a
// status, so every input is read in the process at full speed.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "app/config.h"
#include "tests/fuzz/support.h"

namespace zephr::fuzz {
namespace {

// Line 14 as the model reads it: the line, when a name ends in .JSN or
// .JSON, closing blanks aside.
std::string JsonPathModel(const std::string& line) {
    std::string upper;
    for (char ch : line) upper += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    const size_t length = upper.find_last_not_of(' ') + 1;  // 0 for blanks alone
    for (const std::string ending : {".JSN", ".JSON"})
        if (length > ending.size() &&
            upper.compare(length - ending.size(), ending.size(), ending) == 0)
            return line;
    return "";
}

void CheckSettings(const Config& c, const ConfigModel& m) {
    const ShortText* texts[] = {&c.BoardName,         &c.ExcludedName,     nullptr,
                                &c.AsciiBulletinPath, &c.AnsiBulletinPath, &c.BbsDir};
    for (int i = 0; i < 6; ++i)
        if (texts[i] != nullptr)
            FUZZ_CHECK(Str(*texts[i]) == m.lines[i], "text setting " + std::to_string(i + 1));
    FUZZ_CHECK(c.ReservedNumber == m.reservedNumber, "line 3");
    const bool flags[] = {c.NotifyCarrier, c.NotifyNewUser, c.NotifyUpload, c.NotifyBadPassword};
    for (int i = 0; i < 4; ++i)
        FUZZ_CHECK(flags[i] == FlagOn(m.lines[6 + i]), "flag " + std::to_string(7 + i));
    FUZZ_CHECK(Str(c.AnsiNoticePath) == m.lines[10], "line 11");
    FUZZ_CHECK(Str(c.AsciiNoticePath) == m.lines[11], "line 12");
    FUZZ_CHECK(c.ReportEachCallOnce == FlagOn(m.lines[12]), "line 13");
    FUZZ_CHECK(Str(c.CallersJsonPath) == JsonPathModel(m.lines[13]), "line 14");
}

}  // namespace
}  // namespace zephr::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zephr::fuzz::EnterScratchDirectory("config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zephr::fuzz;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    WriteFile("ZEPHR.CFG", bytes);
    ConfigModel model = ReadConfigModel(bytes);
    int lines = 0;
    FUZZ_CHECK(!zephr::CountConfigLines(lines).Failed(), "counting the lines");
    FUZZ_CHECK(lines == ConfigLinesModel(bytes), "the count of lines");
    zephr::Config config;
    int code = zephr::LoadConfig(config).Code();
    FUZZ_CHECK(code == 0 || code == zephr::kInvalidNumericFormat, "status " + std::to_string(code));
    FUZZ_CHECK((code != 0) == model.badNumber, "the verdict on line 3");
    if (code != 0) return 0;
    CheckSettings(config, model);
    return 0;
}

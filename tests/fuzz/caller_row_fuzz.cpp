// The two lines of a session pair: every pair of lines gives a row, each
// field as the cut rules give it, the log-off time at most five characters
// and the marks exactly the codes of the second line.
// The input: the first line, a LF, the second line (each cut at 255).
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "bulletin/caller_row.h"
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zephr;
    using namespace zephr::fuzz;
    std::vector<std::string> lines =
        Split(std::string(reinterpret_cast<const char*>(data), size), "\n", 2);
    auto text = [](const std::string& s) {
        return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(s.data()),
                                    static_cast<int>(s.size()));
    };
    std::string first = Cut255(lines[0]), second = Cut255(lines[1]);
    CallerRow row = CutCallerRow(text(first), text(second));
    RowModel model = CutRowModel(first, second);

    FUZZ_CHECK(row.OffTime.Length() <= 5, "OffTime longer than five characters");
    std::string name = Str(row.CallerName);
    FUZZ_CHECK(
        second.compare(0, name.size(), name) == 0 || name == second.substr(second.size() - 1),
        "CallerName is neither the start nor the last character of the second line");
    FUZZ_CHECK(name == model.name, "CallerName");
    FUZZ_CHECK(Str(row.OnTime) == model.onTime, "OnTime");
    FUZZ_CHECK(Str(row.OffTime) == model.offTime, "OffTime");
    FUZZ_CHECK(Str(row.Speed) == model.speed, "Speed");
    FUZZ_CHECK(row.MarkNU == model.nu && row.MarkDL == model.dl && row.MarkUL == model.ul &&
                   row.MarkME == model.me && row.MarkDR == model.dr && row.MarkCH == model.ch,
               "marks");
    return 0;
}

// The callers log through extraction and selection: the session and
// selection files are exactly what the line rules give, every line of them
// at most 255 bytes and CR LF, and the pairs kept are SelectedCount. The
// session file is the same by every way: the block path with each marker
// the processor has, and the line path.
// The input: the excluded name on its first line, then the log.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "calllog/extract.h"
#include "calllog/scan/line_scan.h"
#include "calllog/select.h"
#include "core/text_handle.h"
#include "tests/fuzz/support.h"

namespace zephr::fuzz {
namespace {

TextHandle gLog, gSessionFile, gSelectionFile;

void CheckWorkFile(const std::string& name, const std::string& seen,
                   const std::vector<std::string>& model) {
    size_t lines = 0;
    FUZZ_CHECK(WellFormedLines(seen, &lines), name + " has a line over 255 bytes or without CR LF");
    FUZZ_CHECK(seen == JoinLines(model), name + " differs from the model");
}

}  // namespace
}  // namespace zephr::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zephr::fuzz::EnterScratchDirectory("calllog");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zephr;
    using namespace zephr::fuzz;
    std::vector<std::string> parts =
        Split(std::string(reinterpret_cast<const char*>(data), size), "\n", 2);
    std::string excluded = Cut255(parts[0]);
    WriteFile("CALLERS.LOG", parts[1]);

    BindFile(gLog, "CALLERS.LOG");
    BindFile(gSessionFile, "TEMP1.ZPH");
    BindFile(gSelectionFile, "TEMP2.ZPH");
    std::vector<std::string> sessions = ExtractModel(parts[1]);
    auto extract = [&](const std::string& way, auto&& run) {
        FUZZ_CHECK(!CreateText(gSessionFile).Failed() && !OpenTextRead(gLog).Failed(), "opening");
        run();
        FUZZ_CHECK(!CloseText(gLog).Failed() && !CloseText(gSessionFile).Failed(), "closing");
        CheckWorkFile("TEMP1.ZPH of the " + way, ReadFile("TEMP1.ZPH"), sessions);
    };
    for (Marker marker : {Marker::Portable, Marker::Sse2, Marker::Avx2})
        if (MarkerAvailable(marker))
            extract("block path", [&] { ExtractSessions(gLog, gSessionFile, marker); });
    extract("line scan", [&] {
        Extraction x;
        ScanByLines(x, gLog, gSessionFile);
    });
    // The line path last: its session file goes on to the selection.
    extract("line path", [&] { ExtractSessionsLineByLine(gLog, gSessionFile); });

    ShortText name = ShortText::FromBytes(reinterpret_cast<const uint8_t*>(excluded.data()),
                                          static_cast<int>(excluded.size()));
    FUZZ_CHECK(!OpenTextRead(gSessionFile).Failed() && !CreateText(gSelectionFile).Failed(),
               "opening TEMP1.ZPH and TEMP2.ZPH");
    int32_t selected = SelectCallers(gSessionFile, gSelectionFile, name);
    FUZZ_CHECK(!CloseText(gSessionFile).Failed(), "closing TEMP1.ZPH");
    FUZZ_CHECK(!CloseText(gSelectionFile).Failed(), "closing TEMP2.ZPH");
    std::vector<std::string> kept = SelectModel(sessions, excluded);
    CheckWorkFile("TEMP2.ZPH", ReadFile("TEMP2.ZPH"), kept);
    FUZZ_CHECK(2 * static_cast<size_t>(selected) == kept.size(),
               "SelectedCount is not the number of pairs");
    return 0;
}

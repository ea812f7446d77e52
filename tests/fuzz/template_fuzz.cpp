// A template delivered to the personal files: each gets "@CLS@" and
// "@BREAKOFF@" and the template's bytes up to its first byte 26, after
// what it held, a byte 26 among its last 128 bytes cut away.
// The input, in sections: the ANSI template, the ASCII template, the
// personal ANSI file and the personal ASCII file as they were before (a
// section left out: that personal file does not exist yet).
#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <string>

#include "notice/delivery.h"
#include "tests/fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zephr::fuzz::EnterScratchDirectory("template");
    std::string record(256, ' ');
    record.replace(0, 4, "FUZZ");
    zephr::fuzz::WriteFile("BBS/MWORK/USERS.DAT", record);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zephr;
    using namespace zephr::fuzz;
    std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts = Split(input, kSectionMarker, 4);
    size_t sections = 1;
    for (size_t at = input.find(kSectionMarker); at != std::string::npos;
         at = input.find(kSectionMarker, at + kSectionMarker.size()))
        ++sections;
    WriteFile("T.ANS", parts[0]);
    WriteFile("T.BBS", parts[1]);
    const char* personal[] = {"BBS/DISPLAY/1.ANS", "BBS/DISPLAY/1.BBS"};
    std::string before[2];
    RemoveAll("BBS/DISPLAY");
    for (int i = 0; i < 2; ++i) {
        before[i] = sections > static_cast<size_t>(2 + i) ? parts[2 + i] : kMissing;
        if (before[i] != kMissing) WriteFile(personal[i], before[i]);
    }
    std::filesystem::create_directories("BBS/DISPLAY");

    DeliverPersonalDisplay("BBS", "FUZZ", "T");
    for (int i = 0; i < 2; ++i) {
        std::string expected =
            AppendBase(before[i]) + "@CLS@\r\n@BREAKOFF@\r\n" + TemplateContent(parts[i]);
        FUZZ_CHECK(ReadFile(personal[i]) == expected, std::string(personal[i]) + " differs");
    }
    return 0;
}

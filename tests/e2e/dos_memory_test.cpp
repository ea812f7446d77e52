// The DOS build with too little free memory: ZEPHR.EXE ends at once with
// DOS's "insufficient memory" status 8 and says how much it needs, before
// it touches any file; with enough it runs as ever. Elsewhere memory is
// not counted in kilobytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/board.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

const std::string kFixture = std::string(ZEPHR_FIXTURES) + "/notices/three-events/before";

// What the program needs, in KiB rounded up, from its MZ header: the PSP,
// the image and the most memory beyond it, which is the whole data segment.
int NeededKilobytes(const std::string& exe) {
    auto word = [&](size_t at) {
        return static_cast<uint8_t>(exe.at(at)) | static_cast<uint8_t>(exe.at(at + 1)) << 8;
    };
    const int lastPage = word(2), pages = word(4), headerParagraphs = word(8), most = word(12);
    const int file = lastPage == 0 ? pages * 512 : (pages - 1) * 512 + lastPage;
    const int paragraphs = 16 + (file - headerParagraphs * 16 + 15) / 16 + most;
    return (paragraphs + 63) / 64;
}

struct MemoryCase {
    const char* what;
    int takenKilobytes;  // by LOADFIX, of the 632 KB that DOSBox leaves free
    bool enough;
};

TEST(DosMemory, TooLittleEndsWith8HavingTouchedNothingEnoughRunsAsEver) {
    if (!UnderDosBox()) GTEST_SKIP() << "DOS memory: only in DOSBox";
    const std::string exe = ReadFileBytes(TestBinary());
    ASSERT_EQ(exe.substr(0, 2), "MZ");
    const int needed = NeededKilobytes(exe);
    // The cases hold while the program needs more than 99 KB and far less than 232.
    ASSERT_GT(needed, 100);

    Board plain;
    fs::copy(kFixture, plain.Dir(), fs::copy_options::recursive);
    ASSERT_EQ(plain.Run().status, 0);
    const Files afterRun = FileTree(plain.Dir());

    for (const MemoryCase& c : {MemoryCase{"532 KB taken, some 99 KB left", 532, false},
                                MemoryCase{"400 KB taken, some 232 KB left", 400, true}}) {
        SCOPED_TRACE(c.what);
        Board board;
        fs::copy(kFixture, board.Dir(), fs::copy_options::recursive);
        const Files before = FileTree(board.Dir());
        RunResult run = board.Run({"ZEPHR_DOS_LOADFIX=" + std::to_string(c.takenKilobytes)});
        if (c.enough) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(FileTree(board.Dir()), afterRun);
        } else {
            EXPECT_EQ(run.status, 8);
            EXPECT_EQ(run.output,
                      "ZEPHR needs " + std::to_string(needed) + " KB of free memory.\r\n");
            EXPECT_EQ(FileTree(board.Dir()), before);
        }
    }
}

}  // namespace
}  // namespace zephr::test

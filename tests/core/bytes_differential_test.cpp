// The fast byte helpers against their plain twins, and the block reading of
// a text handle (PeekTextBytes, SkipTextLines) against the line-by-line
// operations, on files whose awkward bytes fall at the buffer's end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Handle;
using test::ScratchDirTest;

// The pointer is good only while the string lives and is not resized.
const uint8_t* Data(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// A byte repeated in the alphabet comes up more often, which is how AwkwardFile sets its mix. The
// alphabet must not be empty, as its size is the divisor.
std::string RandomBytes(std::mt19937& random, size_t size, const std::string& alphabet) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes += alphabet[random() % alphabet.size()];
    return bytes;
}

TEST(Bytes, FastSearchesFindWhatThePlainOnesFind) {
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        // Every tenth round may reach 8999 bytes, the others 299, so both short and long inputs
        // are searched.
        std::string hay = RandomBytes(random, random() % (round % 10 == 0 ? 9000 : 300),
                                      std::string("ab\r\x1A\0", 5));
        // Even rounds use needles of 0 to 4 letters, which are often found and are sometimes
        // empty; odd rounds go up to 39, which mostly are not.
        std::string needle = RandomBytes(random, random() % (round % 2 == 0 ? 5 : 40), "ab");
        int32_t n = static_cast<int32_t>(hay.size());
        // Any length from 0 to the whole of hay. The bytes after count may still hold matches, so
        // a fast search that read too far would differ from the plain one.
        int32_t count = n == 0 ? 0 : static_cast<int32_t>(random() % static_cast<uint32_t>(n + 1));
        EXPECT_EQ(FindByte(Data(hay), count, '\r'), FindBytePlain(Data(hay), count, '\r'));
        EXPECT_EQ(CountByte(Data(hay), count, 'a'), CountBytePlain(Data(hay), count, 'a'));
        EXPECT_EQ(FindEitherByte(Data(hay), count, '\r', 26),
                  FindEitherBytePlain(Data(hay), count, '\r', 26));
        EXPECT_EQ(
            FindBytes(Data(hay), count, Data(needle), static_cast<int32_t>(needle.size())),
            FindBytesPlain(Data(hay), count, Data(needle), static_cast<int32_t>(needle.size())))
            << "round " << round;
    }
}

TEST(Bytes, MovesOverlappingRangesEitherWay) {
    // Six bytes move from offset 5, so even a shift of 5 overlaps by one byte. To the right, a
    // simple forward copy would overwrite bytes it has yet to read; to the left, a backward copy
    // would.
    for (int shift : {-5, -1, 1, 5}) {
        std::string fast = "0123456789abcdef", plain = fast;
        uint8_t* f = reinterpret_cast<uint8_t*>(fast.data());
        uint8_t* p = reinterpret_cast<uint8_t*>(plain.data());
        MoveBytes(f + 5 + shift, f + 5, 6);
        MoveBytesPlain(p + 5 + shift, p + 5, 6);
        EXPECT_EQ(fast, plain) << shift;
    }
    std::string text = "0123456789";
    // Checked against a written-out result, since the comparison above would miss a mistake that
    // both versions share: 234567 moves to the front and the last four bytes stay.
    MoveBytes(reinterpret_cast<uint8_t*>(text.data()), Data(text) + 2, 6);
    EXPECT_EQ(text, "2345676789");
}

using BlockReading = ScratchDirTest;

// Files of several buffers whose CR, LF and 26 bytes come at random.
std::string AwkwardFile(std::mt19937& random) {
    // At least two buffers long. Of the 24 letters two are CR and two LF, so lone ones are common
    // and CR LF pairs turn up too.
    std::string file =
        RandomBytes(random, 2 * static_cast<size_t>(kTextBufferSize) + random() % 5000,
                    std::string("xxxxxxxxxxxxxxxxxxxx\r\r\n\n", 24));
    if (random() % 4 == 0) file[random() % file.size()] = '\x1A';
    return file;
}

TEST_F(BlockReading, SkipTextLinesPassesOverWhatSkipTextLineDoes) {
    std::mt19937 random(8);
    for (int round = 0; round < 40; ++round) {
        board.Write("F.TXT", AwkwardFile(random));
        int64_t skip = static_cast<int64_t>(random() % 6000);
        // Two handles on the same file, each with its own position, so the two ways of skipping do
        // not affect each other.
        Handle bulk("F.TXT"), single("F.TXT");
        ASSERT_FALSE(OpenTextRead(*bulk).Failed());
        ASSERT_FALSE(OpenTextRead(*single).Failed());
        ASSERT_FALSE(SkipTextLines(*bulk, skip).Failed());
        for (int64_t i = 0; i < skip; ++i) ASSERT_FALSE(SkipTextLine(*single).Failed());
        // Equal remaining lines show that both handles stopped at the same place.
        EXPECT_EQ(test::ReadLines(*bulk), test::ReadLines(*single)) << "round " << round;
    }
}

TEST_F(BlockReading, PeekGivesTheUnreadBytesAndConsumeMovesPastThem) {
    std::mt19937 random(9);
    std::string file = AwkwardFile(random);
    board.Write("F.TXT", file);
    Handle f("F.TXT");
    ASSERT_FALSE(OpenTextRead(*f).Failed());
    size_t at = 0;
    for (int step = 0; at < file.size(); ++step) {
        int32_t want = 1 + static_cast<int32_t>(random() % kTextBufferSize);
        const uint8_t* bytes = nullptr;
        int32_t count = 0;
        bool last = false;
        ASSERT_FALSE(PeekTextBytes(*f, want, bytes, count, last).Failed());
        size_t left = file.size() - at;
        // More than wanted may come back, but fewer only when the file has no more.
        ASSERT_GE(static_cast<size_t>(count), std::min(left, static_cast<size_t>(want)))
            << "step " << step;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)),
                  file.substr(at, static_cast<size_t>(count)));
        // Fewer than wanted only at the end, and the end only when nothing is left.
        EXPECT_TRUE(count >= want || last) << "step " << step;
        EXPECT_TRUE(!last || static_cast<size_t>(count) == left) << "step " << step;
        // May be 0, in which case the next peek must show the same bytes again, or the whole
        // count.
        int32_t taken = static_cast<int32_t>(random() % static_cast<uint32_t>(count + 1));
        ConsumeTextBytes(*f, taken);
        at += static_cast<size_t>(taken);
        if (step % 7 == 0 && at < file.size()) {  // the other operations go on from there
            uint8_t byte = 0;
            ASSERT_FALSE(ReadTextChar(*f, byte).Failed());
            EXPECT_EQ(byte, static_cast<uint8_t>(file[at++]));
        }
    }
    const uint8_t* bytes = nullptr;
    // Starts at -1, and last at false, so the checks below pass only if the call sets both at the
    // end of the file.
    int32_t count = -1;
    bool last = false;
    ASSERT_FALSE(PeekTextBytes(*f, 1, bytes, count, last).Failed());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(last);
}

}  // namespace
}  // namespace zephr

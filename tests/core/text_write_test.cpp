// Writing text files, the mode guards, appending past a closing Ctrl-Z and
// the existence helpers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "core/text_handle.h"
#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Handle;
using test::Str;
using test::Text;

// Each test creates or opens a file by name through a handle, writes to it, closes it and compares
// the raw bytes on disk with a literal or a string built alongside. The comparison comes after
// CloseText because written text may stay in the handle's buffer until then. Calls return a status
// whose code is 0 on success, so ASSERT guards the steps that later ones depend on. The fixture's
// board reads and writes the same files directly, bypassing the text calls being tested.
class TextWrite : public test::ScratchDirTest {};

TEST_F(TextWrite, WritesExactlyTheBytesGiven) {
    Handle f("OUT.TXT");
    ASSERT_EQ(CreateText(*f).Code(), 0);
    EXPECT_EQ(WriteText(*f, "ab").Code(), 0);
    EXPECT_EQ(WriteTextChar(*f, 0).Code(), 0);
    EXPECT_EQ(WriteTextChar(*f, 26).Code(), 0);
    EXPECT_EQ(WriteTextLine(*f, "cd").Code(), 0);
    EXPECT_EQ(WriteTextLine(*f).Code(), 0);
    EXPECT_EQ(WriteText(*f, "").Code(), 0);
    EXPECT_EQ(WriteText(*f, IntToText(-42)).Code(), 0);
    EXPECT_EQ(WriteText(*f, Text("\xff\r")).Code(), 0);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    // The length 15 is explicit because the text holds a NUL, at which a plain string constructor
    // would stop: 2 + 1 + 1 + 4 + 2 + 0 + 3 + 2 bytes for the writes above. The literal is split
    // before "cd" since c and d are hex digits and would otherwise be read as part of the \x1a
    // escape.
    EXPECT_EQ(board.Read("OUT.TXT"), std::string("ab\0\x1a"
                                                 "cd\r\n\r\n-42\xff\r",
                                                 15));
}

TEST_F(TextWrite, ManyBuffersFullArriveWhole) {
    std::string want;
    Handle f("BIG.TXT");
    ASSERT_EQ(CreateText(*f).Code(), 0);
    for (int i = 0; want.size() < 3u * kTextBufferSize + 17; ++i) {
        ShortText line =
            ShortText::Repeat(static_cast<uint8_t>('a' + i % 26), i % 255) + IntToText(i);
        ASSERT_EQ(WriteTextLine(*f, line).Code(), 0);
        // Built from the finished line, not from its pieces, so the expectation follows whatever
        // the concatenation really holds.
        want += Str(line) + "\r\n";
    }
    ASSERT_EQ(CloseText(*f).Code(), 0);
    // Compared inside EXPECT_TRUE, so a mismatch does not print several buffers of text.
    EXPECT_TRUE(board.Read("BIG.TXT") == want);
}

// Writes of every size in a random mix, runs larger than a quarter of the
// buffer among them (which go out as they stand, in whole pages of the
// file) and room reserved in place: the file holds them all in order.
TEST_F(TextWrite, AnyMixOfWritesArrivesWholeAndInOrder) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // A fixed seed repeats the same mix on each run, and the trace above names the seed that
        // failed.
        srandom(seed);
        std::string want;
        Handle f("MIX.TXT");
        ASSERT_EQ(CreateText(*f).Code(), 0);
        while (want.size() < 6u * kTextBufferSize) {
            // About one write in four may be nearly a whole buffer long, the others are under 300
            // bytes. A size of 0 can come up in either case and must be accepted too.
            int32_t size = static_cast<int32_t>(random() % 4 == 0 ? random() % kTextBufferSize
                                                                  : random() % 300);
            std::string bytes;
            // The letter depends on its offset in the file: with 30 bytes already expected, the
            // next write starts at 'e' (30 % 26 = 4). A lost, repeated or moved run therefore
            // breaks the alphabet.
            for (int32_t i = 0; i < size; ++i)
                bytes += static_cast<char>('a' + (want.size() + i) % 26);
            switch (random() % 3) {
                case 0:
                    ASSERT_EQ(
                        WriteTextBytes(*f, reinterpret_cast<const uint8_t*>(bytes.data()), size)
                            .Code(),
                        0);
                    break;
                case 1: {
                    int32_t room = size < 300 ? size : 300;
                    uint8_t* at = nullptr;
                    ASSERT_EQ(ReserveTextBytes(*f, room, at).Code(), 0);
                    for (int32_t i = 0; i < room; ++i)
                        at[i] = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
                    ASSERT_EQ(CommitTextBytes(*f, room).Code(), 0);
                    // Only the reserved part was written, so the expectation is cut to the same
                    // length before it is added.
                    bytes.resize(static_cast<size_t>(room));
                    break;
                }
                default:
                    // Cut to the 255 bytes given to the short text; 300 random bytes thus add 255
                    // and the line end, 257 in all.
                    bytes.resize(bytes.size() < 255 ? bytes.size() : 255);
                    ASSERT_EQ(WriteTextLine(*f, ShortText::FromBytes(
                                                    reinterpret_cast<const uint8_t*>(bytes.data()),
                                                    static_cast<int>(bytes.size())))
                                  .Code(),
                              0);
                    bytes += "\r\n";
            }
            want += bytes;
        }
        ASSERT_EQ(CloseText(*f).Code(), 0);
        EXPECT_TRUE(board.Read("MIX.TXT") == want);
    }
}

// A line whose bytes fill the buffer, its text or its line end, hands the
// buffer over; a file that takes only part of it (a size limit: short, then
// EFBIG) fails that very WriteTextLine with 101, never a later one.
TEST_F(TextWrite, AFailedWriteOfALineIsReportedByThatLine) {
    constexpr int32_t kLine = 100;  // each line takes 102 bytes
    // The line that fills the buffer ends this far past its end: at its LF,
    // its CR, the last byte of its text, the middle of its text.
    for (int32_t past : {0, 1, 2, 50}) {
        SCOPED_TRACE("the buffer ends " + std::to_string(past) + " bytes before the line's end");
        // The first line is sized so that the whole lines after it end exactly past bytes beyond
        // the buffer. Were the buffer 4096 bytes and past 0, the remainder would be 16, first 14
        // and filling 40: 16 + 40 * 102 = 4096.
        int32_t first = (kTextBufferSize + past) % (kLine + 2) - 2;
        // A remainder of 0 or 1 leaves no room for the line end and gives -2 or -1; one more
        // line's length makes it 100 or 101.
        if (first < 0) first += kLine + 2;
        int32_t filling = (kTextBufferSize + past - (first + 2)) / (kLine + 2);  // that line
        // The size limit and the ignored signal belong to the whole process, so they are set in a
        // child and cannot disturb the other tests.
        test::ChildResult run = test::RunInChild([=] {
            // By default this signal ends the process at the size limit; ignored, it lets the
            // write fail with EFBIG instead.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = {1000, RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 1;
            static Handle f("LINES.TXT");
            if (CreateText(*f).Failed()) return 1;
            for (int32_t line = 0; line <= filling + 2; ++line) {
                IoStatus s = WriteTextLine(*f, ShortText::Repeat('x', line == 0 ? first : kLine));
                // Only a failure at the filling line gives 100 plus its code, so 101 becomes the
                // 201 expected below. A failure at another line gives 2, and the two extra lines
                // of the loop give a late report the chance to show up.
                if (s.Failed()) return line == filling ? 100 + s.Code() : 2;
            }
            return 3;  // no failure
        });
        EXPECT_EQ(run.status, 201);
    }
}

TEST_F(TextWrite, CreateTextEmptiesAnExistingFile) {
    board.Write("OLD.TXT", "old contents");
    Handle f("OLD.TXT");
    ASSERT_EQ(CreateText(*f).Code(), 0);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    EXPECT_EQ(board.Read("OLD.TXT"), "");
}

TEST_F(TextWrite, OpeningAnOpenHandleClosesItFirst) {
    Handle f("SAME.TXT");
    ASSERT_EQ(CreateText(*f).Code(), 0);
    ASSERT_EQ(WriteText(*f, "kept").Code(), 0);
    ASSERT_EQ(OpenTextRead(*f).Code(), 0);  // hands "kept" over before reading
    ShortText line;
    ASSERT_EQ(ReadTextLine(*f, line).Code(), 0);
    EXPECT_EQ(Str(line), "kept");
    // Reopens a handle that is still reading; the new bytes must land after "kept", wherever
    // reading had stopped.
    ASSERT_EQ(AppendText(*f).Code(), 0);
    ASSERT_EQ(WriteText(*f, "+more").Code(), 0);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    EXPECT_EQ(board.Read("SAME.TXT"), "kept+more");
}

TEST_F(TextWrite, ModeGuards) {
    board.Write("IN.TXT", "text\r\n");
    Handle f("IN.TXT");
    ShortText text;
    uint8_t byte = 0;
    int16_t number = 0;
    bool atEnd = false;
    // Makes all five calls even when one is refused, in the order written, so a failed comparison
    // shows which of them differs.
    auto readCodes = [&] {
        return std::vector<int>{ReadTextLine(*f, text).Code(), ReadTextChars(*f, text, 5).Code(),
                                ReadTextChar(*f, byte).Code(), ReadTextInteger(*f, number).Code(),
                                TextEof(*f, atEnd).Code()};
    };
    auto writeCodes = [&] {
        return std::vector<int>{WriteText(*f, "x").Code(), WriteTextLine(*f, "x").Code(),
                                WriteTextLine(*f).Code(), WriteTextChar(*f, 'x').Code()};
    };
    // Round brackets matter here: they make five copies of 104 and four of 105, where braces would
    // make lists of two numbers.
    const std::vector<int> notForReading(5, 104), notForWriting(4, 105);

    EXPECT_EQ(readCodes(), notForReading);  // closed
    EXPECT_EQ(writeCodes(), notForWriting);
    EXPECT_EQ(CloseText(*f).Code(), 103);
    ASSERT_EQ(OpenTextRead(*f).Code(), 0);
    EXPECT_EQ(writeCodes(), notForWriting);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    EXPECT_EQ(CloseText(*f).Code(), 103);
    ASSERT_EQ(AppendText(*f).Code(), 0);
    EXPECT_EQ(readCodes(), notForReading);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    // Neither the refused writes nor an append that wrote nothing may change the file.
    EXPECT_EQ(board.Read("IN.TXT"), "text\r\n");
}

// The cut is made at the first mark found in the last 128 bytes, and everything from there on
// goes, even text after the mark. A mark further back counts as contents and stays.
TEST_F(TextWrite, AppendTextReplacesAClosingEndMark) {
    std::string far = "a\x1a" + std::string(128, 'x');  // the mark 129 bytes before the end
    struct Case {
        std::string before, after;
    } cases[] = {
        {"", "NEW"},
        {"abc", "abcNEW"},
        {"abc\x1a", "abcNEW"},
        {"ab\x1a\x1a", "abNEW"},
        {"abc\x1a\r\nxyz\x1a", "abcNEW"},
        {"b\x1a" + std::string(127, 'x'), "bNEW"},  // 128 before the end: still looked at
        {far, far + "NEW"},
        {std::string(300, 'y') + "\x1a", std::string(300, 'y') + "NEW"},
    };
    for (const Case& c : cases) {
        board.Write("LOG.TXT", c.before);
        Handle f("LOG.TXT");
        ASSERT_EQ(AppendText(*f).Code(), 0);
        ASSERT_EQ(WriteText(*f, "NEW").Code(), 0);
        ASSERT_EQ(CloseText(*f).Code(), 0);
        EXPECT_EQ(board.Read("LOG.TXT"), c.after) << c.before.size();
    }
}

TEST_F(TextWrite, AppendOrCreateCreatesOrAppends) {
    Handle f("NOTE.TXT");
    ASSERT_EQ(AppendOrCreate(*f).Code(), 0);
    ASSERT_EQ(WriteTextLine(*f, "one").Code(), 0);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    ASSERT_EQ(AppendOrCreate(*f).Code(), 0);
    ASSERT_EQ(WriteTextLine(*f, "two").Code(), 0);
    ASSERT_EQ(CloseText(*f).Code(), 0);
    EXPECT_EQ(board.Read("NOTE.TXT"), "one\r\ntwo\r\n");
}

TEST_F(TextWrite, AppendOrCreateOfAReadOnlyFileIsDenied) {
    board.Write("RO.TXT", "keep");
    ASSERT_EQ(chmod("RO.TXT", 0444), 0);
    Handle f("RO.TXT");
    EXPECT_EQ(AppendOrCreate(*f).Code(), 5);
    // A refused opening leaves the handle closed, so there is nothing to close afterwards.
    EXPECT_EQ(f->mode, HandleMode::Closed);
    EXPECT_EQ(board.Read("RO.TXT"), "keep");
}

// "there", "missing" or the code of a look that failed.
std::string Look(const char* name) {
    bool exists = false;
    IoStatus status = FileExists(name, exists);
    // The status is tested before the flag, which starts out false: a look that failed would
    // otherwise pass for "missing".
    if (status.Failed()) return "code " + std::to_string(status.Code());
    return exists ? "there" : "missing";
}

TEST_F(TextWrite, FileExists) {
    board.Write("THERE.TXT", "");
    board.Write("RO.TXT", "x");
    ASSERT_EQ(chmod("RO.TXT", 0444), 0);
    board.MakeDir("DIR");
    ASSERT_EQ(mkfifo("PIPE", 0644), 0);  // nobody writes it: the look must not wait
    board.Write("FILE", "x");
    // Letter case does not matter, and a device or a pipe counts as there while a directory does
    // not. A path that leads through a missing directory or through a plain file is an ordinary
    // "missing", not a failure code.
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"THERE.TXT", "there"}, {"there.txt", "there"},     {"RO.TXT", "there"},
        {"NUL", "there"},       {"PIPE", "there"},          {"", "missing"},
        {"DIR", "missing"},     {"MISSING.TXT", "missing"}, {"NODIR\\THERE.TXT", "missing"},
        {"FILE\\X", "missing"},  // a file where a directory is named
    };
    for (const Case& c : cases) EXPECT_EQ(Look(c.name), c.want) << c.name;
}

TEST_F(TextWrite, AppendOrCreateKeepsAFileThatAppearsAfterTheLook) {
    // Two openings of one name: the second finds the bytes the first wrote.
    Handle first("NOTE.TXT");
    // Made while the file does not exist yet, so its opening must look at the disk afresh and not
    // empty what the first one wrote.
    Handle second("NOTE.TXT");
    ASSERT_EQ(AppendOrCreate(*first).Code(), 0);
    ASSERT_EQ(WriteTextLine(*first, "first").Code(), 0);
    ASSERT_EQ(CloseText(*first).Code(), 0);
    ASSERT_EQ(AppendOrCreate(*second).Code(), 0);
    ASSERT_EQ(WriteTextLine(*second, "second").Code(), 0);
    ASSERT_EQ(CloseText(*second).Code(), 0);
    EXPECT_EQ(board.Read("NOTE.TXT"), "first\r\nsecond\r\n");
}

TEST_F(TextWrite, AppendsLandAfterWhatAnotherWriterAddedMeanwhile) {
    board.Write("NOTE.TXT", "old\r\n\x1A");
    Handle f("NOTE.TXT");
    ASSERT_EQ(AppendOrCreate(*f).Code(), 0);
    ASSERT_EQ(WriteTextLine(*f, "ours").Code(), 0);
    // The temporary stream closes at the end of this statement, so its bytes are in the file
    // before CloseText hands over "ours". The expected order also needs the old end mark to be
    // gone by now, or it would stand before "theirs".
    std::ofstream(board.Path("NOTE.TXT"), std::ios::app | std::ios::binary) << "theirs\r\n";
    ASSERT_EQ(CloseText(*f).Code(), 0);
    EXPECT_EQ(board.Read("NOTE.TXT"), "old\r\ntheirs\r\nours\r\n");
}

TEST_F(TextWrite, EraseFileRemovesTheFile) {
    board.Write("GONE.TXT", "x");
    Handle f("GONE.TXT");
    ASSERT_EQ(EraseFile(*f).Code(), 0);
    EXPECT_FALSE(board.Exists("GONE.TXT"));
    // The handle was never opened; erasing goes by its name, and a second try finds no file and
    // gives 2.
    EXPECT_EQ(EraseFile(*f).Code(), 2);
}

}  // namespace
}  // namespace zephr

// Reading text files: line ends, the end mark, numbers, and lines that cross
// the handle's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text_handle.h"
#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Handle;
using test::ReadLines;
using test::Str;
using Lines = std::vector<std::string>;

class TextRead : public test::ScratchDirTest {
  protected:
    // A handle open for reading on a file holding bytes.
    Handle Open(const std::string& bytes) {
        board.Write("IN.TXT", bytes);
        Handle f("IN.TXT");
        EXPECT_EQ(OpenTextRead(*f).Code(), 0);
        return f;
    }
    std::string Line(TextHandle& f) {
        ShortText line;
        EXPECT_EQ(ReadTextLine(f, line).Code(), 0);
        return Str(line);
    }
    std::string Chars(TextHandle& f, int n) {
        ShortText text;
        EXPECT_EQ(ReadTextChars(f, text, n).Code(), 0);
        return Str(text);
    }
    int Char(TextHandle& f) {
        uint8_t byte = 0;
        EXPECT_EQ(ReadTextChar(f, byte).Code(), 0);
        return byte;
    }
    bool Eof(TextHandle& f) {
        bool atEnd = false;
        EXPECT_EQ(TextEof(f, atEnd).Code(), 0);
        return atEnd;
    }
};

// A move to any place of the file, on a page boundary or off it, near the
// end of a buffer or past the end of the file; the size is the file's.
TEST_F(TextRead, SeekTextMovesToAPlaceAndTextFileSizeTellsTheSize) {
    std::string bytes;
    for (int i = 0; bytes.size() < 3u * kTextBufferSize; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    Handle f = Open(bytes);
    int64_t size = 0;
    ASSERT_EQ(TextFileSize(*f, size).Code(), 0);
    EXPECT_EQ(size, static_cast<int64_t>(bytes.size()));
    for (size_t place :
         {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097},
          static_cast<size_t>(kTextBufferSize) - 3, static_cast<size_t>(kTextBufferSize),
          bytes.size() / 2, bytes.size() - 9}) {
        SCOPED_TRACE(place);
        ASSERT_EQ(SeekText(*f, static_cast<int64_t>(place)).Code(), 0);
        size_t cr = bytes.find('\r', place);
        EXPECT_EQ(Line(*f), bytes.substr(place, cr - place));
        size_t next = cr + 2;
        EXPECT_EQ(Line(*f), bytes.substr(next, bytes.find('\r', next) - next));
    }
    ASSERT_EQ(SeekText(*f, static_cast<int64_t>(bytes.size()) + 10).Code(), 0);
    EXPECT_TRUE(Eof(*f));
    EXPECT_EQ(Line(*f), "");
    ASSERT_EQ(SeekText(*f, 0).Code(), 0);
    EXPECT_EQ(Line(*f), "line 0");
}

TEST_F(TextRead, SplitsLinesAtCr) {
    struct Case {
        std::string bytes;
        Lines want;
    } cases[] = {
        {"a\rb", {"a", "b"}},
        {"a\nb\r\n", {"a\nb"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\n\rb", {"a\n", "b"}},
        {"a\r\n\nb", {"a", "\nb"}},
        {"\r\n", {""}},
        {"", {}},
        {"one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
        {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
        {"ab\x1a"
         "cd\r\n",
         {"ab"}},
        {"\x1a"
         "ab",
         {}},
    };
    for (const Case& c : cases) {
        Handle f = Open(c.bytes);
        EXPECT_EQ(ReadLines(*f), c.want) << c.bytes;
    }
}

TEST_F(TextRead, LongLineGivesItsFirst255ThenTheNextLine) {
    Handle f = Open(std::string(254, 'a') + "bc" + std::string(44, 'd') + "\r\nnext\r\n");
    EXPECT_EQ(Line(*f), std::string(254, 'a') + "b");
    EXPECT_EQ(Line(*f), "next");
    EXPECT_TRUE(Eof(*f));
}

TEST_F(TextRead, AtThePhysicalEndNothingMovesOrFails) {
    Handle f = Open("last");
    EXPECT_EQ(Line(*f), "last");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Eof(*f));
        EXPECT_EQ(Line(*f), "");
        EXPECT_EQ(Chars(*f, 10), "");
        EXPECT_EQ(Char(*f), 26);
    }
}

TEST_F(TextRead, MidFileEndMarkStopsLinesButNotReadTextChar) {
    Handle f = Open(
        "ab\x1a"
        "cd\r\n");
    EXPECT_EQ(Line(*f), "ab");
    EXPECT_TRUE(Eof(*f));
    EXPECT_EQ(Line(*f), "");
    EXPECT_EQ(Chars(*f, 5), "");
    EXPECT_TRUE(Eof(*f));
    EXPECT_EQ(Char(*f), 26);  // the mark itself, then what follows it
    EXPECT_FALSE(Eof(*f));
    EXPECT_EQ(Line(*f), "cd");
    EXPECT_TRUE(Eof(*f));
}

TEST_F(TextRead, ReadTextCharReturnsEveryByte) {
    Handle f = Open(std::string("\r\n\0\x1a\xff", 5));
    for (int want : {13, 10, 0, 26, 255, 26, 26}) EXPECT_EQ(Char(*f), want);
}

TEST_F(TextRead, ReadTextCharsStopsBeforeCrAndEndMark) {
    std::string forty(40, 'x');
    {
        Handle f = Open(forty);
        EXPECT_EQ(Chars(*f, 31), std::string(31, 'x'));
        EXPECT_EQ(Chars(*f, 31), std::string(9, 'x'));
    }
    {
        Handle f = Open(std::string(300, 'y'));  // more than a text holds: 255, the rest stays
        EXPECT_EQ(Chars(*f, 400), std::string(255, 'y'));
        EXPECT_EQ(Chars(*f, 400), std::string(45, 'y'));
    }
    std::string withCr = forty;
    withCr[9] = '\r';
    {
        Handle f = Open(withCr);
        EXPECT_EQ(Chars(*f, 31), std::string(9, 'x'));
        EXPECT_EQ(Chars(*f, 31), "");  // the CR is not consumed
        EXPECT_EQ(Char(*f), 13);
    }
    {
        Handle f = Open(
            "abc\x1a"
            "def");
        EXPECT_EQ(Chars(*f, 31), "abc");
        EXPECT_EQ(Char(*f), 26);
        EXPECT_EQ(Chars(*f, 0), "");
        EXPECT_EQ(Chars(*f, 2), "de");
    }
}

TEST_F(TextRead, ReadTextIntegerReadsOneNumberPerLine) {
    struct Case {
        std::string bytes;
        int code;
        int want;
        std::string after;  // the line read next
    } cases[] = {
        {"\r\n7\r\nnext", 0, 7, "next"},
        {"  \t-5 junk\r\nnext", 0, -5, "next"},
        {"+12\rnext", 0, 12, "next"},
        {"40000", 0, -25536, ""},
        {"32768", 0, -32768, ""},
        {"65536", 0, 0, ""},
        {"2147483647", 0, -1, ""},
        {"$FF", 0, 255, ""},
        {"$ff\r\nnext", 0, 255, "next"},
        {"-$10", 0, -16, ""},
        {"$FFFFFFFF", 0, -1, ""},
        {"$000000000000012", 0, 18, ""},
        {"7\x1a"
         "9\r\n",
         0, 7, ""},
        {"", 0, 0, ""},
        {"\r\n \r\n", 0, 0, ""},
        {"\x1a"
         "5",
         0, 0, ""},
        {std::string(31, '0') + "79\r\nnext", 0, 7, "next"},  // 33 bytes, the first 32 count
        {std::string(31, '0') + "1x\r\nnext", 0, 1, "next"},
        {"42abc\r\n", 106, 0, ""},
        {"+\r\n", 106, 0, ""},
        {"-\r\n", 106, 0, ""},
        {"$\r\n", 106, 0, ""},
        {"$G", 106, 0, ""},
        {"1.5", 106, 0, ""},
        {"2147483648", 106, 0, ""},
        {"-2147483648", 106, 0, ""},
        {"99999999999999999999", 106, 0, ""},
        {"$100000000", 106, 0, ""},
        {"--1", 106, 0, ""},
    };
    for (const Case& c : cases) {
        Handle f = Open(c.bytes);
        int16_t value = 123;
        EXPECT_EQ(ReadTextInteger(*f, value).Code(), c.code) << c.bytes;
        if (c.code != 0) continue;
        EXPECT_EQ(value, c.want) << c.bytes;
        EXPECT_EQ(Line(*f), c.after) << c.bytes;
    }
}

// Lines placed so that their parts fall on both sides of a buffer boundary.
class BufferBoundary : public TextRead {
  protected:
    static constexpr int32_t kBoundary = kTextBufferSize;
    // Lines of 'f' ending in CR LF, exactly size bytes long in all.
    static std::string Filler(int32_t size) {
        std::string bytes;
        while (static_cast<int32_t>(bytes.size()) + 100 <= size)
            bytes += std::string(98, 'f') + "\r\n";
        int32_t rest = size - static_cast<int32_t>(bytes.size());
        if (rest == 1) return bytes += "\r", bytes;  // an empty line ended by a lone CR
        if (rest > 0) bytes += std::string(rest - 2, 'f') + "\r\n";
        return bytes;
    }
    // Opens filler + tail and reads past the filler's lines, checking them.
    Handle OpenAfterFiller(int32_t fillerSize, const std::string& tail) {
        std::string filler = Filler(fillerSize);
        EXPECT_EQ(static_cast<int32_t>(filler.size()), fillerSize);
        Handle f = Open(filler + tail);
        for (auto lines = std::count(filler.begin(), filler.end(), '\r'); lines > 0; --lines)
            if (Line(*f).find_first_not_of('f') != std::string::npos) ADD_FAILURE() << "filler";
        return f;
    }
};

TEST_F(BufferBoundary, LinesCrossingTheBoundaryStayWhole) {
    struct Case {
        int32_t offset;  // where the tail starts, relative to the boundary
        std::string tail;
        Lines want;
    } cases[] = {
        {-5,
         "abcd\r\nnext\r\n",
         {"abcd", "next"}},  // CR at the last byte, LF the first of the next
        {-5, "abcd\r\rnext", {"abcd", "", "next"}},  // CR CR across it
        {-4, "abcd\r\nnext", {"abcd", "next"}},      // CR LF the first two of the next
        {-3, "abcdef\r\nnext", {"abcdef", "next"}},  // a line split by it
        {-100, std::string(300, 'x') + "\r\nnext", {std::string(255, 'x'), "next"}},
        {-260, std::string(300, 'y') + "\r\nnext", {std::string(255, 'y'), "next"}},
        {-5, "abcd\r", {"abcd"}},  // the file ends at the boundary
        {-5,
         "abcd\r\x1a"
         "hidden",
         {"abcd"}},  // the end mark starts the next
        {0,
         "\x1a"
         "hidden",
         {}},
        {-1, "\r\nnext", {"", "next"}},
        {kBoundary - 5, "abcd\r\nlast", {"abcd", "last"}},  // the second boundary
    };
    for (const Case& c : cases) {
        if (kBoundary + c.offset < 0) continue;  // a small buffer has no room before it
        Handle f = OpenAfterFiller(kBoundary + c.offset, c.tail);
        EXPECT_EQ(ReadLines(*f), c.want) << c.offset;
    }
}

TEST_F(BufferBoundary, NumbersAndCharsAcrossTheBoundary) {
    Handle f = OpenAfterFiller(kBoundary - 2, "1234\r\n" + std::string(40, 'z'));
    int16_t value = 0;
    ASSERT_EQ(ReadTextInteger(*f, value).Code(), 0);
    EXPECT_EQ(value, 1234);
    EXPECT_EQ(Chars(*f, 31), std::string(31, 'z'));
    EXPECT_EQ(Chars(*f, 31), std::string(9, 'z'));
    EXPECT_TRUE(Eof(*f));
}

TEST_F(BufferBoundary, ReadTextCharWalksEveryByteOfALargeFile) {
    std::string bytes;
    for (int32_t i = 0; i < 2 * kBoundary + 3; ++i) bytes += static_cast<char>(i * 7 % 251);
    Handle f = Open(bytes);
    std::string seen;
    for (size_t i = 0; i < bytes.size(); ++i) seen += static_cast<char>(Char(*f));
    EXPECT_TRUE(seen == bytes);
    EXPECT_EQ(Char(*f), 26);
}

// Files from other systems, read by the rule each handle is given: the bytes
// 26 passed over, and LF ending lines (by the first line end's choice, or
// always). A model of the rule, written plainly, against the handle, with
// the bytes that decide at each side of the buffer's end, and a buffer of
// nothing but bytes 26.
struct Arrival {
    LineEnds ends;
    bool passOver;
};

// The rule in its plain form: what remains of the bytes, lone LFs made CRs.
std::string Shaped(std::string bytes, Arrival rule) {
    if (rule.passOver) bytes.erase(std::remove(bytes.begin(), bytes.end(), '\x1A'), bytes.end());
    const size_t first = bytes.find_first_of("\r\n");
    const bool lf =
        rule.ends == LineEnds::CrOrLf ||
        (rule.ends == LineEnds::FirstEnd && first != std::string::npos && bytes[first] == '\n');
    if (!lf) return bytes;
    std::string out = bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out[i] = '\r';
    return out;
}

TEST_F(BufferBoundary, AFileIsReadAsItArrivesByTheRuleOfItsHandle) {
    const Arrival rules[] = {{LineEnds::FirstEnd, true},
                             {LineEnds::CrOrLf, false},
                             {LineEnds::CrOrLf, true},
                             {LineEnds::FirstEnd, false}};
    const std::string tails[] = {"\r\nB\n",          "\n\nC\r\n", "\r\x1A\nD\n",
                                 "\x1A\x1A\nE\rF\n", "\n\r\nG",   "\r\r\nH\n\n"};
    for (const Arrival& rule : rules)
        for (int offset = -3; offset <= 2; ++offset)
            for (const std::string& tail : tails)
                for (bool lfFirst : {false, true}) {
                    SCOPED_TRACE(testing::Message()
                                 << "rule " << static_cast<int>(rule.ends) << "/" << rule.passOver
                                 << ", offset " << offset << ", tail "
                                 << testing::PrintToString(tail) << (lfFirst ? ", LF first" : ""));
                    if (kBoundary + offset < 4) continue;
                    std::string bytes = lfFirst ? "A\n" : "A\r\n";
                    while (bytes.size() < static_cast<size_t>(kBoundary + offset))
                        bytes +=
                            std::string(std::min<size_t>(40, kBoundary + offset - bytes.size() - 1),
                                        'x') +
                            (lfFirst ? "\n" : "\r");
                    bytes.resize(static_cast<size_t>(kBoundary + offset), 'x');
                    bytes += tail;
                    const std::string want = Shaped(bytes, rule);
                    board.Write("IN.TXT", bytes);
                    // The block readers' way: every byte peeked and consumed.
                    Handle peeked("IN.TXT");
                    peeked->lineEnds = rule.ends;
                    peeked->passOverEndMarks = rule.passOver;
                    ASSERT_EQ(OpenTextRead(*peeked).Code(), 0);
                    std::string seen;
                    for (bool last = false; !last;) {
                        const uint8_t* at = nullptr;
                        int32_t count = 0;
                        ASSERT_EQ(PeekTextBytes(*peeked, 300, at, count, last).Code(), 0);
                        seen.append(reinterpret_cast<const char*>(at), static_cast<size_t>(count));
                        ConsumeTextBytes(*peeked, count);
                    }
                    EXPECT_TRUE(seen == want);
                    // The line readers' way: the same lines as the shaped bytes by the CR rule.
                    Handle lined("IN.TXT");
                    lined->lineEnds = rule.ends;
                    lined->passOverEndMarks = rule.passOver;
                    ASSERT_EQ(OpenTextRead(*lined).Code(), 0);
                    board.Write("WANT.TXT", want);
                    Handle reference("WANT.TXT");
                    ASSERT_EQ(OpenTextRead(*reference).Code(), 0);
                    EXPECT_EQ(ReadLines(*lined), ReadLines(*reference));
                }
}

TEST_F(BufferBoundary, ABufferOfNothingButBytes26IsPassedOver) {
    Handle f("IN.TXT");
    board.Write("IN.TXT", "A\r\n" + std::string(3 * kBoundary, '\x1A') + "B\r\n");
    f->passOverEndMarks = true;
    ASSERT_EQ(OpenTextRead(*f).Code(), 0);
    EXPECT_EQ(ReadLines(*f), (Lines{"A", "B"}));
}

}  // namespace
}  // namespace zephr

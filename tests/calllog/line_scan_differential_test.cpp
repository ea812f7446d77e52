// The fast ways through the callers log held to the rules: the markers
// against each other and a byte-by-byte reference, the block scans against
// lines read as ReadTextLine reads them, and whole extractions and
// selections against a plain model of the rules, on random logs built to
// be awkward (texts cut at buffer ends, overlapping near-matches, byte 26,
// CR at block ends, lines around 255 bytes).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "calllog/extract.h"
#include "calllog/line_scan.h"
#include "calllog/select.h"
#include "tests/support/board.h"

namespace zephr {
namespace {

using test::Board;

const std::string kSeparator(40, '*');
const char* const kEventTexts[] = {
    "NEW US",       "Download",          "Upload", "Loss of carrier", "Entered message",
    "Chat started", "Incorrect password"};

// ---- The rules, plainly ----------------------------------------------------

struct Line {
    size_t start;
    std::string text;  // its first 255 bytes
};

// Lines as TextEof and ReadTextLine give them: a CR ends a line and takes
// one LF right after it; the first 26 or the end of the bytes ends all.
std::vector<Line> ReadLines(const std::string& bytes) {
    size_t end = std::min(bytes.find('\x1A'), bytes.size());
    std::vector<Line> lines;
    for (size_t at = 0; at < end;) {
        size_t cr = std::min(bytes.find('\r', at), end);
        lines.push_back({at, bytes.substr(at, std::min<size_t>(cr - at, 255))});
        if (cr == end) break;
        at = cr + 1;
        if (at < end && bytes[at] == '\n') ++at;
    }
    return lines;
}

bool Has(const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
}

EventFlags EventsOf(const std::string& line) {
    EventFlags flags = 0;
    for (int i = 0; i < 7; ++i)
        if (Has(line, kEventTexts[i])) flags |= static_cast<EventFlags>(1 << i);
    return flags;
}

std::string Suffix(EventFlags flags) {
    const char* codes[] = {"NU", "DL", "UL", "DR", "ME", "CH", "PA"};
    std::string suffix = " ";
    for (int i = 0; i < 7; ++i) suffix += std::string(codes[i]) + ((flags >> i & 1) ? "1" : "0");
    return suffix;
}

// The session file the rules make of a log, with the mend for logged-off
// lines outside a pair.
std::string ModelSessions(const std::string& log) {
    std::vector<Line> lines = ReadLines(log);
    std::string out;
    EventFlags flags = 0;
    bool pairClosed = true;
    for (size_t k = 0; k < lines.size(); ++k) {
        std::string line = lines[k].text;
        flags |= EventsOf(line);
        if (Has(line, "logged off")) {
            if (!pairClosed) out += (line + Suffix(flags)).substr(0, 255) + "\r\n";
            pairClosed = true;
            flags = 0;
        }
        if (line != kSeparator) continue;
        while (!Has(line, "logged on")) {
            if (k + 1 == lines.size()) return out;
            line = lines[++k].text;
        }
        if (pairClosed) out += line + "\r\n";
        pairClosed = false;
    }
    return out;
}

// The selection file the rules make of a session file (an empty name
// excludes nobody).
std::string ModelSelection(const std::string& sessions, const std::string& excluded, int& count) {
    std::vector<Line> lines = ReadLines(sessions);
    std::string out;
    count = 0;
    for (size_t k = 0; k < lines.size(); k += 2) {
        std::string first = lines[k].text;
        std::string second = k + 1 < lines.size() ? lines[k + 1].text : "";
        if (!excluded.empty() && Has(first, excluded)) continue;
        out += first + "\r\n" + second + "\r\n";
        ++count;
    }
    return out;
}

// ---- Awkward logs ----------------------------------------------------------

class LogMaker {
  public:
    explicit LogMaker(uint32_t seed) : random_(seed) {}

    int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

    // Texts that the scans look for, their near-misses and overlaps.
    std::string Piece() {
        static const char* const pieces[] = {
            "NEW US",
            "NEW USER",
            "NEW U",
            "EW US",
            "NEW  US",
            "Download",
            "Downloa",
            "download",
            "Upload",
            "Uploa",
            "UPLOAD",
            "Loss of carrier",
            "Loss of carrie",
            "Entered message",
            "Entered messag",
            "Chat started",
            "Chat starte",
            "Incorrect password",
            "Incorrect passwor",
            "logged off",
            "logged of",
            "logged on",
            "logged o",
            "logged ologged off",
            "logged onlogged off",
            "lologged off",
            "logggged off",
            "gg",
            "W ",
            "Do",
            "Up",
            "Lo",
            "En",
            "Ch",
            "In",
            "*",
            "**",
            " logged on at 12-25-94 14:23 at 2400 baud",
            " logged off at 12-25-94 14:55",
            "JOHN SMITH",
            "SYSOP",
            "ROLAND VASK",
            " ",
            "  ",
            "x",
        };
        int kind = Below(20);
        if (kind == 0) return std::string(1, static_cast<char>(Below(256)));
        if (kind == 1) return std::string(1, "\r\n\x1A\0*g"[Below(6)]);
        return pieces[Below(sizeof pieces / sizeof *pieces)];
    }

    std::string LineEnd() {
        int kind = Below(40);
        if (kind == 0) return "\r";
        if (kind == 1) return "\r\r\n";
        if (kind == 2) return "\r\n\n";
        if (kind == 3) return "\n\r\n";
        return "\r\n";
    }

    std::string Line() {
        int kind = Below(30);
        if (kind == 0) return kSeparator;
        if (kind == 1) return std::string(39 + 2 * Below(2), '*');
        if (kind == 2) return kSeparator + " ";
        if (kind == 3) return LongLine();
        std::string line;
        for (int n = Below(5); n >= 0; --n) line += Piece();
        return line;
    }

    // 240 to 300 bytes, a text placed around the 255th.
    std::string LongLine() {
        std::string text = Piece();
        std::string line(static_cast<size_t>(240 + Below(20)), 'x');
        line += text;
        while (line.size() < static_cast<size_t>(250 + Below(60))) line += 'y';
        return line;
    }

    // Mostly calls as a board writes them, with awkward lines among them.
    std::string Call() {
        std::string call = kSeparator + "\r\n";
        if (Below(10) == 0) call += Line() + LineEnd();
        call += "A B logged on at 12-25-94 14:23 at 2400 baud" + LineEnd();
        for (int n = Below(6); n >= 0; --n) call += Line() + LineEnd();
        if (Below(8) != 0) call += "A B logged off at 12-25-94 14:55" + LineEnd();
        return call;
    }

    std::string Log(size_t size) {
        std::string log;
        while (log.size() < size) log += Below(4) == 0 ? Line() + LineEnd() : Call();
        if (Below(50) == 0) log[static_cast<size_t>(Below(static_cast<int>(log.size())))] = '\x1A';
        return log;
    }

  private:
    std::mt19937 random_;
};

std::string Bytes(const uint8_t* bytes, int32_t count) {
    return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
}

const uint8_t* Data(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::vector<Marker> Markers() {
    std::vector<Marker> markers;
    for (Marker m : {Marker::Portable, Marker::Sse2, Marker::Avx2})
        if (MarkerAvailable(m)) markers.push_back(m);
    return markers;
}

// ---- The markers -----------------------------------------------------------

bool IsPairStart(uint8_t a, uint8_t b) {
    const char* pairs[] = {"W ", "Do", "Lo", "Up", "En", "In", "Ch", "gg"};
    for (const char* p : pairs)
        if (a == static_cast<uint8_t>(p[0]) && b == static_cast<uint8_t>(p[1])) return true;
    return false;
}

TEST(MarkStretches, EveryFormMarksAsTheReferenceDoes) {
    LogMaker maker(1);
    const std::string alphabet = "WDLUEICg*\r\n\x1A opnhxXyz";
    for (int round = 0; round < 200; ++round) {
        int stretches = 1 + maker.Below(40);
        std::string bytes;
        for (int i = 0; i < stretches * 64 + 1; ++i)
            bytes +=
                maker.Below(8) == 0
                    ? static_cast<char>(maker.Below(256))
                    : alphabet[static_cast<size_t>(maker.Below(static_cast<int>(alphabet.size())))];
        std::vector<StretchMarks> want(static_cast<size_t>(stretches), StretchMarks{0, 0, 0, 0});
        for (int i = 0; i < stretches * 64; ++i) {
            uint64_t bit = uint64_t{1} << (i % 64);
            uint8_t b = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
            StretchMarks& m = want[static_cast<size_t>(i / 64)];
            if (b == 13 || b == 26) m.lineEnds |= bit;
            if (b == 26) m.endMarks |= bit;
            uint8_t after = static_cast<uint8_t>(bytes[static_cast<size_t>(i) + 1]);
            if (IsPairStart(b, after)) m.textStarts |= bit;
            if (b == '*' && after == '\r') m.separatorEnds |= bit;
        }
        for (Marker marker : Markers()) {
            // The lean form: the separators' ends among the pair starts.
            std::vector<StretchMarks> lean(static_cast<size_t>(stretches));
            MarkLineStretches(Data(bytes), stretches, lean.data(), marker);
            for (int s = 0; s < stretches; ++s) {
                SCOPED_TRACE(testing::Message() << "lean marker " << static_cast<int>(marker) << " stretch " << s);
                const StretchMarks& w = want[static_cast<size_t>(s)];
                const StretchMarks& g = lean[static_cast<size_t>(s)];
                EXPECT_EQ(g.lineEnds, w.lineEnds);
                EXPECT_EQ(g.endMarks, w.endMarks);
                EXPECT_EQ(g.textStarts, w.textStarts | w.separatorEnds);
                EXPECT_EQ(g.separatorEnds, 0u);
            }
            std::vector<StretchMarks> got(static_cast<size_t>(stretches));
            MarkStretches(Data(bytes), stretches, got.data(), marker);
            for (int s = 0; s < stretches; ++s) {
                SCOPED_TRACE(testing::Message()
                             << "marker " << static_cast<int>(marker) << " stretch " << s);
                EXPECT_EQ(got[static_cast<size_t>(s)].lineEnds,
                          want[static_cast<size_t>(s)].lineEnds);
                EXPECT_EQ(got[static_cast<size_t>(s)].endMarks,
                          want[static_cast<size_t>(s)].endMarks);
                EXPECT_EQ(got[static_cast<size_t>(s)].textStarts,
                          want[static_cast<size_t>(s)].textStarts);
                EXPECT_EQ(got[static_cast<size_t>(s)].separatorEnds,
                          want[static_cast<size_t>(s)].separatorEnds);
            }
        }
    }
}

// ---- The block scans against the lines -------------------------------------

// A block as a reader sees it: the lines that lie whole in it (every line
// when it is the file's last block).
struct Block {
    std::string bytes;
    bool last;
};

// Blocks of at most one buffer, as PeekTextBytes gives them.
Block RandomBlock(LogMaker& maker) {
    std::string log = maker.Log(static_cast<size_t>(300 + maker.Below(20000)));
    if (log.size() > static_cast<size_t>(kTextBufferSize))
        log.resize(static_cast<size_t>(kTextBufferSize));
    size_t cut = static_cast<size_t>(maker.Below(static_cast<int>(log.size()) + 1));
    bool last = maker.Below(3) == 0;
    return {last ? log : log.substr(0, cut), last};
}

// The lines of the block that the scans must hand out: all of them when the
// block is the last, else those whose end (and the byte after a CR) is in it.
std::vector<Line> WholeLines(const Block& block) {
    std::vector<Line> lines = ReadLines(block.bytes);
    if (block.last) return lines;
    std::vector<Line> whole;
    size_t end = std::min(block.bytes.find('\x1A'), block.bytes.size());
    for (const Line& line : lines) {
        size_t cr = block.bytes.find('\r', line.start);
        bool endsHere = cr != std::string::npos && cr < end && cr + 1 < block.bytes.size();
        if (!endsHere && end == block.bytes.size()) break;
        whole.push_back(line);
        if (!endsHere) break;  // ended by the 26
    }
    return whole;
}

TEST(BlockLines, HandsOutTheLinesAsReadTextLineReadsThem) {
    LogMaker maker(2);
    for (int round = 0; round < 300; ++round) {
        Block block = RandomBlock(maker);
        std::vector<Line> want = WholeLines(block);
        for (Marker marker : Markers()) {
            BlockLines lines(Data(block.bytes), static_cast<int32_t>(block.bytes.size()),
                             block.last, marker);
            ScannedLine line{};
            size_t k = 0;
            while (lines.Next(line)) {
                SCOPED_TRACE(testing::Message() << "round " << round << " line " << k);
                std::string text = Bytes(line.bytes, line.length);
                if (line.continues) {  // a long line going on past the block: its first 255 bytes
                    ASSERT_LT(k, ReadLines(block.bytes).size());
                    EXPECT_EQ(text.size(), 255u);
                    EXPECT_EQ(text, block.bytes.substr(
                                        static_cast<size_t>(line.bytes - Data(block.bytes)), 255));
                    ++k;
                    break;
                }
                ASSERT_LT(k, want.size());
                EXPECT_EQ(text, want[k].text);
                EXPECT_EQ(line.facts.events, EventsOf(want[k].text));
                EXPECT_EQ(line.facts.loggedOff, Has(want[k].text, "logged off"));
                EXPECT_EQ(line.loggedOn, Has(want[k].text, "logged on"));
                EXPECT_EQ(line.separator, want[k].text == kSeparator);
                ++k;
            }
            if (!line.continues) {
                EXPECT_EQ(k, want.size()) << "round " << round;
            }
        }
    }
}

// What FindTexts says of each whole line of the region, checked line by line.
void ExpectFindsOfLines(const Block& block, const BlockFinds& finds) {
    std::vector<Line> lines = ReadLines(block.bytes);
    for (int32_t i = 1; i < finds.lines; ++i) EXPECT_LT(finds.line[i - 1].at, finds.line[i].at);
    size_t k = 0;
    for (; k < lines.size() && lines[k].start < static_cast<size_t>(finds.region); ++k) {
        const Line& line = lines[k];
        int32_t start = static_cast<int32_t>(line.start);
        int32_t next =
            k + 1 < lines.size() ? static_cast<int32_t>(lines[k + 1].start) : finds.region;
        auto inLine = [&](int32_t place) { return place >= start && place < next; };
        EventFlags events = 0;
        for (int32_t i = 0; i < finds.events; ++i)
            if (inLine(finds.eventAt[i])) events |= finds.eventFlag[i];
        bool off = false, on = false, separator = false;
        SCOPED_TRACE(testing::Message() << "line " << k << ": " << line.text);
        for (int32_t i = 0; i < finds.lines; ++i) {
            const LineFind& find = finds.line[i];
            if (!inLine(find.at)) continue;
            off |= find.kind == LineKind::LoggedOff;
            on |= find.kind == LineKind::LoggedOn;
            separator |= find.kind == LineKind::Separator;
            if (find.kind == LineKind::Separator) continue;  // its find is its CR
            EXPECT_EQ(LineStartOf(finds, Data(block.bytes), find.at), start);
            int32_t end = LineEndOf(finds, find.at);
            EXPECT_EQ(block.bytes.substr(line.start, static_cast<size_t>(end - start)), line.text);
        }
        EXPECT_EQ(events, EventsOf(line.text));
        EXPECT_EQ(off, Has(line.text, "logged off"));
        EXPECT_EQ(on, Has(line.text, "logged on"));
        // A separator that ends the log (with a 26 or the end of the file,
        // not a CR) starts a search that finds nothing: it need not be listed.
        size_t after = line.start + line.text.size();
        bool endsWithCr = after < block.bytes.size() && block.bytes[after] == '\r';
        EXPECT_EQ(separator, line.text == kSeparator && endsWithCr);
    }
    // The region ends where the first line that is not whole begins, or
    // before, at a line that may be longer than 255 bytes (counted with the
    // LF that may stand before it).
    std::vector<Line> whole = WholeLines(block);
    size_t end = whole.size() < lines.size()
                     ? lines[whole.size()].start
                     : std::min(block.bytes.find('\x1A'), block.bytes.size());
    EXPECT_LE(k, whole.size());
    if (k < whole.size()) {
        EXPECT_EQ(static_cast<size_t>(finds.region), whole[k].start);
        size_t next = k + 1 < lines.size() ? lines[k + 1].start : block.bytes.size();
        EXPECT_GE(next - whole[k].start, 255u)
            << "a line cut short of the region: " << whole[k].text;
        EXPECT_FALSE(finds.logEnds);
    } else {
        EXPECT_EQ(static_cast<size_t>(finds.region), end);
        EXPECT_EQ(finds.logEnds, block.last || block.bytes.find('\x1A') != std::string::npos);
    }
}

TEST(FindTexts, FindsWhatEachLineHolds) {
    LogMaker maker(3);
    int held = 0;
    static BlockFinds finds, portable;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Block block = RandomBlock(maker);
        int32_t count = static_cast<int32_t>(block.bytes.size());
        FindTexts(Data(block.bytes), count, block.last, portable, Marker::Portable);
        if (!portable.lineByLine) ++held;
        for (Marker marker : Markers()) {
            FindTexts(Data(block.bytes), count, block.last, finds, marker);
            ASSERT_EQ(finds.lineByLine, portable.lineByLine);
            if (finds.lineByLine) continue;
            ExpectFindsOfLines(block, finds);
        }
    }
    EXPECT_GT(held, 100);  // the fast way is taken, not only its fallback
}

// ---- Whole extractions and selections ---------------------------------------

TextHandle gLog, gSessions, gSelection;

ShortText Text(const std::string& s) {
    return ShortText::FromBytes(Data(s), static_cast<int>(s.size()));
}

std::string Extract(const Board& board, const std::string& log, bool lineByLine) {
    board.Write("CALLERS.LOG", log);
    BindFile(gLog, Text(board.Path("CALLERS.LOG")));
    BindFile(gSessions, Text(board.Path("TEMP1.ZPH")));
    EXPECT_FALSE(CreateText(gSessions).Failed());
    EXPECT_FALSE(OpenTextRead(gLog).Failed());
    if (lineByLine)
        ExtractSessionsLineByLine(gLog, gSessions);
    else
        ExtractSessions(gLog, gSessions);
    EXPECT_FALSE(CloseText(gLog).Failed());
    EXPECT_FALSE(CloseText(gSessions).Failed());
    return board.Read("TEMP1.ZPH");
}

void ExpectExtraction(const Board& board, const std::string& log, const std::string& what,
                      bool lineByLineToo = true) {
    std::string want = ModelSessions(log);
    EXPECT_EQ(Extract(board, log, false), want) << what;
    if (lineByLineToo) {
        EXPECT_EQ(Extract(board, log, true), want) << what;
    }
}

TEST(ExtractSessions, BlockScanFollowsTheRulesOnRandomLogs) {
    OpenConsole();
    Board board;
    LogMaker maker(4);
    for (int round = 0; round < 150; ++round)
        ExpectExtraction(board, maker.Log(static_cast<size_t>(maker.Below(3) == 0 ? 200000 : 5000)),
                         "round " + std::to_string(round));
}

// Awkward lines placed so that the first buffer ends at every byte of them.
TEST(ExtractSessions, BlockScanFollowsTheRulesAcrossTheBufferEnd) {
    OpenConsole();
    Board board;
    const std::string tricky = "A logged on at 1\r" + std::string(40, '*') + "\r\n" +
                               "X logged ologged off at 12-25-94 14:55 Upload\r\n" +
                               std::string(252, 'y') + "Download logged off\r\n" + kSeparator +
                               "\r\n" + "Chat startedlogged on\r\r\n" +
                               "Incorrect password\rLoss of carrier\r\nB logged off\r\n";
    std::string filler;
    while (filler.size() < static_cast<size_t>(kTextBufferSize))
        filler += kSeparator + "\r\nF logged on at 1\r\nEntered message\r\nF logged off\r\n";
    for (int shift = 0; shift <= static_cast<int>(tricky.size()) + 2; ++shift) {
        // The filler's last line is cut so that the tricky part begins `shift` before the buffer
        // end.
        std::string log = filler.substr(0, static_cast<size_t>(kTextBufferSize - shift));
        log += "\r\n" + tricky + kSeparator + "\r\nZ logged on\r\nZ logged off\r\n";
        ExpectExtraction(board, log, "shift " + std::to_string(shift), false);
        if (shift % 16 == 0)
            ExpectExtraction(board, log + "\x1A" + tricky,
                             "shift " + std::to_string(shift) + " and a 26");
    }
}

std::string Select(const Board& board, const std::string& sessions, const std::string& excluded,
                   int32_t& count) {
    board.Write("TEMP1.ZPH", sessions);
    BindFile(gSessions, Text(board.Path("TEMP1.ZPH")));
    BindFile(gSelection, Text(board.Path("TEMP2.ZPH")));
    EXPECT_FALSE(OpenTextRead(gSessions).Failed());
    EXPECT_FALSE(CreateText(gSelection).Failed());
    count = SelectCallers(gSessions, gSelection, Text(excluded));
    EXPECT_FALSE(CloseText(gSessions).Failed());
    EXPECT_FALSE(CloseText(gSelection).Failed());
    return board.Read("TEMP2.ZPH");
}

TEST(SelectCallers, PairCopyFollowsTheRulesOnRandomSessionFiles) {
    OpenConsole();
    Board board;
    LogMaker maker(5);
    for (int round = 0; round < 120; ++round) {
        // Session files as the extraction makes them, and some that it never would.
        std::string sessions =
            ModelSessions(maker.Log(static_cast<size_t>(maker.Below(2) == 0 ? 150000 : 3000)));
        if (maker.Below(3) == 0) sessions += maker.Log(static_cast<size_t>(maker.Below(3000)));
        for (const std::string& excluded :
             {std::string("A B"), std::string(""), std::string("logged o"), std::string("\r")}) {
            int want = 0;
            std::string expected = ModelSelection(sessions, excluded, want);
            int32_t count = 0;
            EXPECT_EQ(Select(board, sessions, excluded, count), expected)
                << "round " << round << " excluding " << excluded;
            EXPECT_EQ(count, want) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace zephr

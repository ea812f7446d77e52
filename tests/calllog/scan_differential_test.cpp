// The fast ways through the callers log held to the rules: the markers
// against the portable one and a byte-by-byte reference, and whole
// extractions (the block path with every marker, the line scan and the line path) and
// selections against a plain model of the rules, on random logs built to
// be awkward (texts cut at buffer ends, overlapping near-matches, byte 26,
// CR at block ends, lines around 255 bytes and longer than a buffer).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "calllog/extract.h"
#include "calllog/scan/line_scan.h"
#include "calllog/scan/marks.h"
#include "calllog/searched_texts.h"
#include "calllog/select.h"
#include "console/console.h"
#include "tests/support/board.h"

namespace zephr {
namespace {

using test::Board;

const std::string kSeparator(40, '*');

// The events and their codes, in the order of the suffix.
struct Event {
    std::string text, code;
};

std::vector<Event> Events() {
    std::vector<Event> events;
    for (const SearchedText& row : kSearchedTexts)
        if (row.kind == TextKind::Event) events.push_back({row.text, row.code});
    return events;
}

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

uint32_t EventsOf(const std::string& line) {
    uint32_t flags = 0;
    std::vector<Event> events = Events();
    for (size_t i = 0; i < events.size(); ++i)
        if (Has(line, events[i].text)) flags |= 1u << i;
    return flags;
}

std::string Suffix(uint32_t flags) {
    std::vector<Event> events = Events();
    std::string suffix = " ";
    for (size_t i = 0; i < events.size(); ++i)
        suffix += events[i].code + ((flags >> i & 1) ? "1" : "0");
    return suffix;
}

// The session file the rules make of a log, with the mend for logged-off
// lines outside a pair.
std::string ModelSessions(const std::string& log) {
    std::vector<Line> lines = ReadLines(log);
    std::string out;
    uint32_t flags = 0;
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
        if (kind <= 4) return SearchedPiece();
        return pieces[Below(sizeof pieces / sizeof *pieces)];
    }

    // A searched text of the table, whole or cut at either end, or its pair alone.
    std::string SearchedPiece() {
        const SearchedText& row = kSearchedTexts[Below(kSearchedTextCount)];
        std::string text = row.text;
        switch (Below(4)) {
            case 0:
                return text.substr(0, text.size() - 1);
            case 1:
                return text.substr(1);
            case 2:
                return std::string{static_cast<char>(PairFirst(row)),
                                   static_cast<char>(PairSecond(row))};
            default:
                return text;
        }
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
    for (const SearchedText& row : kSearchedTexts)
        if (a == PairFirst(row) && b == PairSecond(row)) return true;
    return false;
}

TEST(MarkStretches, EveryFormMarksAsTheReferenceDoes) {
    LogMaker maker(1);
    std::string alphabet = "\r\n\x1A opnhxXyz";
    for (const SearchedText& row : kSearchedTexts) {
        alphabet += static_cast<char>(PairFirst(row));
        alphabet += static_cast<char>(PairSecond(row));
        alphabet += static_cast<char>(PairFirst(row) ^ 0x10);  // a nibble away from a pair
    }
    for (int round = 0; round < 200; ++round) {
        int stretches = 1 + maker.Below(40);
        std::string bytes;
        for (int i = 0; i < stretches * 64 + 1; ++i)
            bytes +=
                maker.Below(8) == 0
                    ? static_cast<char>(maker.Below(256))
                    : alphabet[static_cast<size_t>(maker.Below(static_cast<int>(alphabet.size())))];
        std::vector<StretchMarks> want(static_cast<size_t>(stretches), StretchMarks{0, 0, 0});
        for (int i = 0; i < stretches * 64; ++i) {
            uint64_t bit = uint64_t{1} << (i % 64);
            uint8_t b = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
            uint8_t after = static_cast<uint8_t>(bytes[static_cast<size_t>(i) + 1]);
            StretchMarks& m = want[static_cast<size_t>(i / 64)];
            if (b == 13) m.lineEnds |= bit;
            if (b == 26) m.endMarks |= bit;
            if (IsPairStart(b, after)) m.textStarts |= bit;
            EXPECT_EQ(IsTelltale(b, after), IsPairStart(b, after)) << int{b} << " " << int{after};
        }
        for (Marker marker : Markers()) {
            std::vector<StretchMarks> got(static_cast<size_t>(stretches));
            MarkStretches(Data(bytes), stretches, got.data(), marker);
            for (int s = 0; s < stretches; ++s) {
                SCOPED_TRACE(testing::Message()
                             << "marker " << static_cast<int>(marker) << " stretch " << s);
                const StretchMarks& w = want[static_cast<size_t>(s)];
                const StretchMarks& g = got[static_cast<size_t>(s)];
                EXPECT_EQ(g.lineEnds, w.lineEnds);
                EXPECT_EQ(g.endMarks, w.endMarks);
                EXPECT_EQ(g.textStarts, w.textStarts);
            }
        }
    }
}

// ---- Whole extractions and selections ---------------------------------------

// The handles live for the whole test binary: the open-file registry keeps
// their addresses. On the heap, so that a read past a full buffer is one past
// the allocation, which AddressSanitizer reports.
TextHandle& gLog = *new TextHandle;
TextHandle& gSessions = *new TextHandle;
TextHandle& gSelection = *new TextHandle;

ShortText Text(const std::string& s) {
    return ShortText::FromBytes(Data(s), static_cast<int>(s.size()));
}

// The ways through a log: the block path with each marker, the line scan
// of the DOS build (here in its portable form), and the line path.
struct Way {
    enum Kind { Blocks, Lines, LineByLine } kind;
    Marker marker;
    bool lineByLine = kind == LineByLine;
};

std::vector<Way> Ways() {
    std::vector<Way> ways;
    for (Marker marker : Markers()) ways.push_back({Way::Blocks, marker});
    ways.push_back({Way::Lines, Marker::Portable});
    ways.push_back({Way::LineByLine, Marker::Portable});
    return ways;
}

std::string WayName(const Way& way) {
    if (way.kind == Way::LineByLine) return "line by line";
    if (way.kind == Way::Lines) return "line scan";
    return "block path, marker " + std::to_string(static_cast<int>(way.marker));
}

// asArrives: the log read as the run reads the callers log (its line ends
// by the first one, every byte 26 passed over); else by the plain CR rule.
std::string Extract(const Board& board, const std::string& log, const Way& way,
                    bool asArrives = false) {
    board.Write("CALLERS.LOG", log);
    BindFile(gLog, Text(board.Path("CALLERS.LOG")));
    gLog.lineEnds = LineEnds::Cr;
    gLog.passOverEndMarks = false;
    if (asArrives) ReadAsCallersLog(gLog);
    BindFile(gSessions, Text(board.Path("TEMP1.ZPH")));
    EXPECT_FALSE(CreateText(gSessions).Failed());
    EXPECT_FALSE(OpenTextRead(gLog).Failed());
    if (way.kind == Way::LineByLine)
        ExtractSessionsLineByLine(gLog, gSessions);
    else if (way.kind == Way::Lines) {
        Extraction x;
        ScanByLines(x, gLog, gSessions);
    } else
        ExtractSessions(gLog, gSessions, way.marker);
    EXPECT_FALSE(CloseText(gLog).Failed());
    EXPECT_FALSE(CloseText(gSessions).Failed());
    return board.Read("TEMP1.ZPH");
}

// Every way gives the model's session file; the line path, slow on big
// logs, only when asked.
void ExpectExtraction(const Board& board, const std::string& log, const std::string& what,
                      bool lineByLineToo = true) {
    std::string want = ModelSessions(log);
    for (const Way& way : Ways()) {
        if (way.lineByLine && !lineByLineToo) continue;
        EXPECT_EQ(Extract(board, log, way), want) << what << ", " << WayName(way);
    }
}

TEST(ExtractSessions, EveryWayFollowsTheRulesOnRandomLogs) {
    OpenConsole();
    Board board;
    LogMaker maker(4);
    for (int round = 0; round < 150; ++round)
        ExpectExtraction(board, maker.Log(static_cast<size_t>(maker.Below(3) == 0 ? 200000 : 5000)),
                         "round " + std::to_string(round));
}

// The log as the run gets it, in the model's plain terms: the bytes 26
// gone, and where its first line end is a lone LF, every lone LF a CR.
std::string AsArrived(std::string log) {
    log.erase(std::remove(log.begin(), log.end(), '\x1A'), log.end());
    const size_t first = log.find_first_of("\r\n");
    if (first == std::string::npos || log[first] != '\n') return log;
    std::string out = log;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i] == '\n' && (i == 0 || log[i - 1] != '\r')) out[i] = '\r';
    return out;
}

// A log read as the callers log: a CR LF one without a byte 26 gives
// exactly what the plain rule gives; every log, one copied with LF line
// ends or with bytes 26 put anywhere (a Ctrl-Z in a name) too, gives what
// the model gives for it as it arrives.
TEST(ExtractSessions, EveryWayReadsTheCallersLogAsItArrives) {
    OpenConsole();
    Board board;
    LogMaker maker(7);
    int plainRounds = 0;
    for (int round = 0; round < 60; ++round) {
        const std::string crlf = maker.Log(static_cast<size_t>(round % 3 == 0 ? 200000 : 5000));
        std::string lf;
        for (size_t i = 0; i < crlf.size(); ++i)
            if (!(crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n')) lf += crlf[i];
        std::string marked = round % 2 ? lf : crlf;
        for (int i = 0; i < 5; ++i)
            marked.insert(static_cast<size_t>(maker.Below(static_cast<int>(marked.size()) + 1)), 1,
                          '\x1A');
        for (const Way& way : Ways()) {
            const std::string name = "round " + std::to_string(round) + ", " + WayName(way);
            EXPECT_EQ(Extract(board, crlf, way, true), ModelSessions(AsArrived(crlf)))
                << name << ", CR LF";
            // Without bytes 26, and its first line end a CR: the plain rule's result, exactly.
            std::string clean = crlf;
            clean.erase(std::remove(clean.begin(), clean.end(), '\x1A'), clean.end());
            const size_t first = clean.find_first_of("\r\n");
            if (first != std::string::npos && clean[first] == '\r') {
                ++plainRounds;
                EXPECT_EQ(Extract(board, clean, way, true), ModelSessions(clean))
                    << name << ", CR LF, plain";
            }
            EXPECT_EQ(Extract(board, lf, way, true), ModelSessions(AsArrived(lf)))
                << name << ", LF";
            EXPECT_EQ(Extract(board, marked, way, true), ModelSessions(AsArrived(marked)))
                << name << ", with bytes 26";
        }
    }
    EXPECT_GT(plainRounds, 100);
}

// Logs of a block or less, ending anywhere: inside a line, a text, a line end.
TEST(ExtractSessions, EveryWayFollowsTheRulesOnShortLogsCutAnywhere) {
    OpenConsole();
    Board board;
    LogMaker maker(2);
    for (int round = 0; round < 300; ++round) {
        std::string log = maker.Log(static_cast<size_t>(300 + maker.Below(20000)));
        log.resize(static_cast<size_t>(maker.Below(static_cast<int>(log.size()) + 1)));
        ExpectExtraction(board, log, "round " + std::to_string(round));
    }
}

// Awkward lines placed so that the first buffer ends at every byte of them.
TEST(ExtractSessions, EveryWayFollowsTheRulesAcrossTheBufferEnd) {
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

// A line longer than a block is left to the line path, which keeps its
// first 255 bytes and passes over the rest; the texts in that rest do not count.
TEST(ExtractSessions, EveryWayTakesLinesLongerThanTheBuffer) {
    OpenConsole();
    Board board;
    const std::string call = kSeparator + "\r\nA logged on\r\n";
    const std::string off = "A logged off\r\n";
    struct Case {
        const char* what;
        std::string head, tail;  // the long line's first bytes and its last
    } cases[] = {
        {"an event in its first bytes", "Upload ", " Download"},
        {"an event cut by the 255th byte", std::string(250, 'x') + "Upload", ""},
        {"the logged-off line", "A logged off ", " Chat started"},
        {"logged off past the 255th byte", std::string(300, 'x') + "A logged off", ""},
        {"a 26 past the 255th byte", "Upload ", std::string("\x1A") + "Download"},
        {"a separator's asterisks", std::string(40, '*'), ""},
    };
    const int32_t lengths[] = {kTextBufferSize - 300, kTextBufferSize - 1, kTextBufferSize,
                               kTextBufferSize + 1, 2 * kTextBufferSize + 7};
    const size_t fronts[] = {0, 100, static_cast<size_t>(kTextBufferSize) - 50};
    for (const Case& c : cases) {
        for (int32_t length : lengths) {
            std::string line = c.head;
            line += std::string(static_cast<size_t>(length) - c.head.size() - c.tail.size(), 'z');
            line += c.tail;
            for (size_t front : fronts) {
                std::string log = call;
                while (log.size() + 20 < front) log += "Entered\r\n";
                log += line + "\r\n" + off + call + off;
                ExpectExtraction(board, log,
                                 std::string(c.what) + ", " + std::to_string(length) +
                                     " bytes after " + std::to_string(front));
            }
        }
    }
}

// An event text in column 1 of a log's last bytes, fewer than a probe's
// window: its pair is checked byte by byte inside the block, and counts.
TEST(ExtractSessions, EveryWayCountsAnEventInTheLastBytes) {
    OpenConsole();
    Board board;
    const std::string head = kSeparator + "\r\nB logged on at 12-25-94 14:23\r\n";
    const std::string ending = "Upload\r\nB logged off\r\n";
    std::vector<int32_t> paddings;
    for (int32_t d = -40; d <= 40; ++d) paddings.push_back(65510 + d);
    for (int32_t d = -90; d <= 10; ++d) paddings.push_back(kTextBufferSize + d);
    for (int32_t padding : paddings) {
        // Lines of 70 bytes before "Upload" begins at `padding`; the last
        // longer, so that none is cut below a line end.
        std::string log = head;
        while (static_cast<int32_t>(log.size()) + 2 * 72 <= padding)
            log += std::string(70, 'x') + "\r\n";
        log += std::string(static_cast<size_t>(padding) - log.size() - 2, 'y') + "\r\n";
        ASSERT_EQ(static_cast<int32_t>(log.size()), padding);
        log += ending;
        std::string want =
            "B logged on at 12-25-94 14:23\r\nB logged off" + Suffix(EventsOf("Upload")) + "\r\n";
        for (const Way& way : Ways())
            EXPECT_EQ(Extract(board, log, way), want)
                << "padding " << padding << ", " << WayName(way);
    }
}

// A text whose first byte differs from a searched one that is found by a
// pair further in ("Xogged off"), in a log's last bytes, where the block
// path checks it byte by byte: it counts for nothing, in logs one byte
// longer than a multiple of 64 and around them.
TEST(ExtractSessions, EveryWayPassesOverANearMissInTheLastBytes) {
    OpenConsole();
    Board board;
    const std::string call = kSeparator + "\r\nJOE logged on at 03-03-95 23:00\r\n";
    const std::string bases[] = {call, call + "JOE logged off at 03-03-95 23:05\r\n" + kSeparator +
                                           "\r\n"};  // in a call, and looking for one
    for (const SearchedText& row : kSearchedTexts) {
        if (row.pairAt == 0) continue;
        const std::string miss = "X" + std::string(row.text + 1);
        for (const std::string& base : bases) {
            for (const char* tail : {"", " 23:10", "\r\n", " 23:10\r\n"}) {
                const std::string last = "JOE " + miss + tail;
                for (size_t words = 2; words <= 8; ++words) {
                    for (size_t length = 64 * words - 1; length <= 64 * words + 2; ++length) {
                        if (length < base.size() + 2 + last.size()) continue;
                        std::string log = base +
                                          std::string(length - base.size() - 2 - last.size(), 'y') +
                                          "\r\n" + last;
                        ExpectExtraction(board, log,
                                         miss + tail + ", " + std::to_string(length) + " bytes");
                    }
                }
            }
        }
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

// The log, the session file and the selection file in rooms of other sizes,
// as the DOS build gives them (4 KiB, 512 bytes) and smaller and odd ones:
// the scans and the selection meet the end of a buffer at every few lines.
class InRooms {
  public:
    explicit InRooms(int32_t size)
        : log_(Size(size)), sessions_(Size(size)), selection_(Size(size)) {
        GiveTextRoom(gLog, log_.data(), size);
        GiveTextRoom(gSessions, sessions_.data(), size);
        GiveTextRoom(gSelection, selection_.data(), size);
    }
    ~InRooms() {
        for (TextHandle* f : {&gLog, &gSessions, &gSelection}) {
            f->buffer = f->storage;
            f->capacity = kTextBufferSize;
        }
    }

  private:
    static size_t Size(int32_t size) { return static_cast<size_t>(size); }
    std::vector<uint8_t> log_, sessions_, selection_;
};

TEST(ExtractSessions, EveryWayAndTheSelectionFollowTheRulesInOtherRooms) {
    OpenConsole();
    Board board;
    LogMaker maker(9);
    for (int32_t size : {300, 512, 777, 4096}) {
        InRooms rooms(size);
        for (int round = 0; round < 12; ++round) {
            const std::string log = maker.Log(static_cast<size_t>(round % 4 == 0 ? 40000 : 6000));
            const std::string what =
                std::to_string(size) + " bytes, round " + std::to_string(round);
            ExpectExtraction(board, log, what);
            const std::string sessions = ModelSessions(log);
            for (const std::string& excluded : {std::string("A B"), std::string("")}) {
                int want = 0;
                const std::string expected = ModelSelection(sessions, excluded, want);
                int32_t count = 0;
                EXPECT_EQ(Select(board, sessions, excluded, count), expected) << what;
                EXPECT_EQ(count, want) << what;
            }
        }
    }
}

// A line of the session file that ends right at, before or after the end of
// a buffer of it, as the first or the second line of its pair, kept or
// excluded, plain or of 255 bytes or with a lone CR: the selection reads the
// file a buffer at a time and must neither lose nor overrun a byte there.
TEST(SelectCallers, PairCopyFollowsTheRulesAtTheBufferEnd) {
    OpenConsole();
    Board board;
    const std::string pair = "A B logged on at 1\r\nA B logged off NU0DL0UL0DR0ME0CH0PA0\r\n";
    struct Shape {
        const char* what;
        std::string first, after;  // the line's first bytes; the bytes after its line end
    } shapes[] = {
        {"a first line", "C D logged on ", "C D logged off\r\n"},
        {"a second line", "C D logged off ", ""},
        {"a 255-byte first line", "E F logged on" + std::string(242, '.'), "E F logged off\r\n"},
        {"a lone CR in it", "G H\rlogged on ", "G H logged off\r\n"},
    };
    const int32_t boundaries[] = {kTextBufferSize, 2 * kTextBufferSize};
    for (const Shape& shape : shapes) {
        for (int32_t boundary : boundaries) {
            for (int32_t d = -2; d <= 2; ++d) {
                for (int ending = 0; ending < 2; ++ending) {  // CR LF ending there, or its CR
                    int32_t end = boundary + d;               // just after the line's CR LF (or CR)
                    bool second = shape.after.empty();
                    std::string lead = second ? "C D logged on\r\n" : "";
                    const std::string& line = shape.first;
                    // Plain pairs, then one whose first line is as long as
                    // it takes for the line to end at `end`.
                    int32_t room =
                        end - static_cast<int32_t>(lead.size() + line.size()) - (ending ? 1 : 2);
                    std::string sessions;
                    while (room - static_cast<int32_t>(sessions.size()) >
                           static_cast<int32_t>(pair.size()) + 150)
                        sessions += pair;
                    const std::string onOff = "Q logged on\r\nQ logged off\r\n";
                    int32_t dashes = room - static_cast<int32_t>(sessions.size() + onOff.size());
                    sessions += "Q logged on" + std::string(static_cast<size_t>(dashes), '-') +
                                "\r\nQ logged off\r\n" + lead;
                    sessions += line + (ending ? "\r" : "\r\n");
                    ASSERT_EQ(static_cast<int32_t>(sessions.size()), end);
                    sessions += shape.after + pair;
                    for (const std::string& excluded :
                         {std::string(""), std::string("C D"), std::string("A B")}) {
                        int want = 0;
                        std::string expected = ModelSelection(sessions, excluded, want);
                        int32_t count = 0;
                        EXPECT_EQ(Select(board, sessions, excluded, count), expected)
                            << shape.what << ", ending at " << boundary << " + " << d
                            << (ending ? " with a CR" : "") << ", excluding " << excluded;
                        EXPECT_EQ(count, want) << shape.what;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace zephr

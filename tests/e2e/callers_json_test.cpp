// The JSON file of line 14: parsed as a web page or a bot would, every
// field checked against the row the ASCII bulletin shows, and the file
// replaced whole or left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/json.h"

namespace zephr::test {
namespace {

const std::string kJson = "LASTCALL.JSN";
const std::string kTemporary = "LASTCALL.$$$";

std::vector<std::string> ConfigLines(const std::string& line14) {
    return {"Test Board", "SYSOP", "0", "LAST.BBS",   "LAST.ANS",   "BBS", "N",
            "N",          "N",     "N", "NOTICE.ANS", "NOTICE.BBS", "N",   line14};
}

void SetUpBoard(const Board& board, const std::string& log, const std::string& line14 = kJson) {
    board.Standard(log);
    board.Write("ZEPHR.CFG", ConfigText(ConfigLines(line14)));
}

// One row of the ASCII bulletin, cut at its vertical bars, blanks trimmed.
struct BulletinRow {
    int number = 0;
    std::string name, on, off, speed;
    bool marks[6] = {};
};

std::string Trim(const std::string& s) {
    size_t first = s.find_first_not_of(' '), last = s.find_last_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

std::vector<BulletinRow> BulletinRows(const std::string& bulletin) {
    std::vector<BulletinRow> rows;
    size_t start = 0;
    while (start < bulletin.size()) {
        size_t end = bulletin.find("\r\n", start);
        std::string line = bulletin.substr(start, end - start);
        start = end == std::string::npos ? bulletin.size() : end + 2;
        std::vector<std::string> cells;
        for (size_t from = 0, bar; (bar = line.find('\xB3', from)) != std::string::npos;
             from = bar + 1)
            cells.push_back(line.substr(from, bar - from));
        if (cells.size() != 12 ||
            Trim(cells[1]).find_first_not_of("0123456789") != std::string::npos ||
            Trim(cells[1]).empty())
            continue;
        BulletinRow row;
        row.number = std::stoi(Trim(cells[1]));
        row.name = Trim(cells[2]);
        row.on = Trim(cells[3]);
        row.off = Trim(cells[4]);
        row.speed = Trim(cells[5]);
        for (int i = 0; i < 6; ++i) row.marks[i] = cells[6 + static_cast<size_t>(i)] == "\xFE";
        rows.push_back(row);
    }
    return rows;
}

bool IsEmpty(const BulletinRow& row) {
    bool marked = false;
    for (bool m : row.marks) marked = marked || m;
    return row.name.empty() && row.on.empty() && row.off.empty() && row.speed.empty() && !marked;
}

// A JSON text as the bulletin shows it: back to code page 437, controls as '?'.
std::string AsShown(const Json& value) {
    std::string bytes = Utf8ToCp437(value.text);
    for (char& c : bytes)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return bytes;
}

const char* const kMarkKeys[] = {"new_user", "download",        "upload",
                                 "message",  "dropped_carrier", "chat"};

// The file parses, has the schema, and holds exactly the bulletin's
// non-empty rows, row 1 first; returns the parsed callers.
Json ExpectJsonOfTheBulletin(const Board& board) {
    const std::string text = board.Read(kJson);
    EXPECT_NE(text, kMissing);
    EXPECT_FALSE(board.Exists(kTemporary));
    if (text == kMissing) return {};
    EXPECT_EQ(text.back(), '\n');
    std::string error;
    Json json = ParseJson(text, &error);
    EXPECT_EQ(error, "") << text;
    EXPECT_EQ(json.order, (std::vector<std::string>{"version", "board", "written", "callers"}));
    EXPECT_EQ(json["version"].number, 1);
    EXPECT_EQ(json["board"].text, "Test Board");
    EXPECT_EQ(json["written"].text, "1995-03-03T21:05");
    const Json& callers = json["callers"];
    EXPECT_EQ(callers.kind, Json::Kind::Array);

    std::vector<BulletinRow> rows = BulletinRows(board.Read("LAST.BBS"));
    EXPECT_EQ(rows.size(), 15u);
    std::vector<BulletinRow> shown;
    for (int number = 1; number <= 15; ++number)
        for (const BulletinRow& row : rows)
            if (row.number == number && !IsEmpty(row)) shown.push_back(row);
    EXPECT_EQ(callers.items.size(), shown.size());
    for (size_t i = 0; i < shown.size() && i < callers.items.size(); ++i) {
        const Json& caller = callers[i];
        const BulletinRow& row = shown[i];
        SCOPED_TRACE("row " + std::to_string(row.number));
        EXPECT_EQ(caller.order, (std::vector<std::string>{"row", "name", "on", "off", "speed",
                                                          "new_user", "download", "upload",
                                                          "message", "dropped_carrier", "chat"}));
        EXPECT_EQ(caller["row"].number, row.number);
        EXPECT_EQ(AsShown(caller["name"]), row.name);
        EXPECT_EQ(AsShown(caller["on"]), row.on);
        EXPECT_EQ(AsShown(caller["off"]), row.off);
        EXPECT_EQ(AsShown(caller["speed"]), row.speed);
        for (int m = 0; m < 6; ++m) {
            EXPECT_EQ(caller[kMarkKeys[m]].kind, Json::Kind::Boolean) << kMarkKeys[m];
            EXPECT_EQ(caller[kMarkKeys[m]].boolean, row.marks[m]) << kMarkKeys[m];
        }
    }
    return callers;
}

// Names a caller may type: code page 437 glyphs, quotes, backslashes and
// control bytes, which the bulletin shows as '?' and the JSON file keeps.
TEST(CallersJson, HoldsTheBulletinsRowsWithEveryKindOfName) {
    const struct {
        std::string logged;  // as the log holds it
        std::string utf8;    // as the JSON file holds it, decoded
        std::vector<std::string> events;
    } callers[] = {
        {"J\x9A"
         "RGEN M\x81LLER",
         "J\u00DCRGEN M\u00FCLLER",
         {"NEW USER"}},
        {"\xE0\xE1\xE2 \xF8\xFB \xB0\xDB",
         "\u03B1\u00DF\u0393 \u00B0\u221A \u2591\u2588",
         {"Download: A.ZIP"}},
        {"SAY \"HI\" NOW", "SAY \"HI\" NOW", {"Upload: B.ZIP"}},
        {"C:\\DOOR\\BOB\\", "C:\\DOOR\\BOB\\", {"Entered message"}},
        {"EVIL\x1B[2JNAME", "EVIL\x1B[2JNAME", {"Loss of carrier"}},
        {"TAB\tBELL\x07"
         "DEL\x7F",
         "TAB\tBELL\x07"
         "DEL\x7F",
         {"Chat started"}},
        {"BS\x08"
         "FF\x0C"
         "ONE\x01",
         "BS\x08"
         "FF\x0C"
         "ONE\x01",
         {}},
    };
    std::string log;
    int minute = 10;
    for (const auto& c : callers) {
        std::string on = "20:" + std::to_string(minute), off = "20:" + std::to_string(minute + 5);
        log += LoggedCall(c.logged, on, off, c.events);
        minute += 6;
    }
    Board board;
    SetUpBoard(board, log);
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    Json json = ExpectJsonOfTheBulletin(board);
    ASSERT_EQ(json.items.size(), 7u);
    // Row 9 is the first caller of the log, row 15 the last: the bulletin's numbers.
    for (size_t i = 0; i < 7; ++i) {
        const Json& row = json[i];
        EXPECT_EQ(row["row"].number, 9 + static_cast<double>(i));
        EXPECT_EQ(row["name"].text, callers[6 - i].utf8) << i;
        EXPECT_EQ(row["speed"].text, "2400");
    }
    // The escapes as JSON writes them, not only as a parser reads them back.
    const std::string text = board.Read(kJson);
    for (const char* escaped :
         {"\"SAY \\\"HI\\\" NOW\"", "\"C:\\\\DOOR\\\\BOB\\\\\"", "EVIL\\u001b[2JNAME",
          "TAB\\tBELL\\u0007DEL\\u007f", "BS\\bFF\\fONE\\u0001", "J\xC3\x9CRGEN"})
        EXPECT_NE(text.find(escaped), std::string::npos) << escaped;
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
}

// Fewer than 15 callers and an irregular log: the bulletin's empty rows are
// left out, a row with only some fields is kept.
TEST(CallersJson, LeavesOutTheBulletinsEmptyRows) {
    Board board;
    SetUpBoard(board, ReadFileBytes(std::string(ZEPHR_FIXTURES) + "/bulletins/few/CALLERS.LOG"));
    ASSERT_EQ(board.Run().status, 0);
    Json json = ExpectJsonOfTheBulletin(board);
    ASSERT_EQ(json.items.size(), 4u);
    EXPECT_EQ(json[0]["row"].number, 12);
    EXPECT_EQ(json[3]["name"].text, "JOHN SMITH");
}

// Sixteen callers: the oldest is not in the file, the latest is row 1.
TEST(CallersJson, HoldsTheLastFifteenOfMany) {
    std::string log;
    for (int i = 10; i < 26; ++i)
        log += LoggedCall("CALLER " + std::to_string(i), "10:" + std::to_string(i),
                          "11:" + std::to_string(i));
    Board board;
    SetUpBoard(board, log);
    ASSERT_EQ(board.Run().status, 0);
    Json json = ExpectJsonOfTheBulletin(board);
    ASSERT_EQ(json.items.size(), 15u);
    EXPECT_EQ(json[0]["name"].text, "CALLER 25");
    EXPECT_EQ(json[14]["name"].text, "CALLER 11");
}

// Only a name ending in .JSN or .JSON makes a file; anything else on line
// 14, or no line 14, makes none. DOS makes its own 8.3 name of a longer one.
TEST(CallersJson, OnlyAJsonNameOnLine14MakesAFile) {
    const struct {
        const char* line14;
        const char* made;     // nullptr: no file
        const char* dosMade;  // the name DOS gives it
    } cases[] = {
        {"LASTCALL.JSN", "LASTCALL.JSN", "LASTCALL.JSN"},
        {"lastcall.json", "lastcall.json", "LASTCALL.JSO"},
        {"Web.Json", "Web.Json", "WEB.JSO"},
        {"LASTCALL.TXT", nullptr, nullptr},
        {"Y", nullptr, nullptr},
        {"", nullptr, nullptr},
        {"LASTCALL.JSN.BAK", nullptr, nullptr},
        {"JSON", nullptr, nullptr},
    };
    const std::string log = LoggedCall("ANN LEE", "20:14", "20:47");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line14);
        Board board;
        SetUpBoard(board, log, c.line14);
        ASSERT_EQ(board.Run().status, 0);
        Files files = FileTree(board.Dir());
        Files expected;
        for (const char* name : {"LAST.BBS", "LAST.ANS", "TEMP2.ZPH", "ZEPHRCHK.ZPH", "NOTICE.ANS",
                                 "NOTICE.BBS", "ZEPHR.CFG", "BBS/MWORK/CALLERS.LOG"})
            expected[name] = files[name];
        const char* made = UnderDosBox() ? c.dosMade : c.made;
        if (made != nullptr) expected[made] = files[made];
        EXPECT_EQ(files.size(), expected.size());
        for (const auto& [path, bytes] : files) {
            EXPECT_EQ(expected.count(path), 1u) << path;
        }
        if (made != nullptr) {
            EXPECT_NE(files[made].find("\"ANN LEE\""), std::string::npos);
        }
    }
    // Thirteen lines, as older files have: no file either.
    Board board;
    board.Standard(log);
    std::vector<std::string> lines = ConfigLines("");
    lines.pop_back();
    board.Write("ZEPHR.CFG", ConfigText(lines));
    ASSERT_EQ(board.Run().status, 0);
    EXPECT_EQ(FileTree(board.Dir()).size(), 8u);  // the seven above and the checkpoint
}

// The old file is replaced whole, a temporary file left by a run that was
// killed is taken over, and nothing is left beside the file. A single
// caller is row 15, as the bulletin shows it.
TEST(CallersJson, ReplacesTheOldFileWhole) {
    Board board;
    SetUpBoard(board, LoggedCall("ANN LEE", "20:14", "20:47"));
    board.Write(kJson, "{\"old\": true}\n");
    board.Write(kTemporary, "half a file from a killed run");
    ASSERT_EQ(board.Run().status, 0);
    ExpectJsonOfTheBulletin(board);
    // Byte for byte, the same on every platform: UTF-8, LF, one caller a line.
    EXPECT_EQ(board.Read(kJson),
              "{\"version\": 1, \"board\": \"Test Board\", \"written\": \"1995-03-03T21:05\", "
              "\"callers\": [\n"
              "{\"row\": 15, \"name\": \"ANN LEE\", \"on\": \"20:14\", \"off\": \"20:47\", "
              "\"speed\": \"2400\", \"new_user\": false, \"download\": false, \"upload\": false, "
              "\"message\": false, \"dropped_carrier\": false, \"chat\": false}\n"
              "]}\n");
}

// A stop on the way to the file leaves the old one as it was, no temporary
// beside it, and the bulletins and notices whole.
TEST(CallersJson, AStopLeavesTheOldFileAsItWas) {
    const std::string old = "{\"old\": true}\n";
    const std::string log = LoggedCall("ANN LEE", "20:14", "20:47");
    {
        SCOPED_TRACE("a folder that is not there");
        Board board;
        SetUpBoard(board, log, "NOWHERE\\LASTCALL.JSN");
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(board.Read("LAST.BBS").find("@PAUSE@"), std::string::npos);
        EXPECT_FALSE(board.Exists("NOWHERE"));
    }
    if (UnderDosBox()) return;  // DOSBox deletes whatever the host lets it, read-only or not
    SCOPED_TRACE("a read-only old file");
    Board board;
    SetUpBoard(board, log);
    board.Write(kJson, old);
    chmod(board.Path(kJson).c_str(), 0444);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(board.Read(kJson), old);
    EXPECT_FALSE(board.Exists(kTemporary));
    EXPECT_NE(board.Read("LAST.ANS").find("\x1B[0;37;40m"), std::string::npos);
}

// On Linux a link in the file's place would be replaced, not its target:
// the run stops with 5 and the link and its target stay as they were.
TEST(CallersJson, ALinkInTheFilesPlaceStopsTheRun) {
    if (UnderRunner()) GTEST_SKIP() << "links are the POSIX port's";
    Board web;
    web.Write("lastcall.json", "{\"old\": true}\n");
    Board board;
    SetUpBoard(board, LoggedCall("ANN LEE", "20:14", "20:47"));
    ASSERT_EQ(symlink(web.Path("lastcall.json").c_str(), board.Path(kJson).c_str()), 0);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.errors.find("LASTCALL.JSN (in " + board.Dir() + "): a symbolic link"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(web.Read("lastcall.json"), "{\"old\": true}\n");
    EXPECT_TRUE(std::filesystem::is_symlink(board.Path(kJson)));
    EXPECT_FALSE(board.Exists(kTemporary));
}

// On Linux a drive letter names a folder of the host, as for every path line.
TEST(CallersJson, ADriveLetterNamesTheWebFolder) {
    if (UnderRunner()) GTEST_SKIP() << "drive settings are the POSIX port's";
    Board web;
    web.MakeDir("public");
    Board board;
    SetUpBoard(board, LoggedCall("ANN LEE", "20:14", "20:47"), "W:\\PUBLIC\\LASTCALL.JSN");
    ASSERT_EQ(board.Run({"ZEPHR_DRIVE_W=" + web.Dir()}).status, 0);
    Files files = FileTree(web.Dir());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "public/LASTCALL.JSN");
    EXPECT_NE(files.begin()->second.find("\"ANN LEE\""), std::string::npos);
}

}  // namespace
}  // namespace zephr::test

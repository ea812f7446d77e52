// Whole runs that reach the notices: fixture boards compared file by file
// afterwards, and boards made here for the stops of the phase and for the
// callers it cannot or must not look up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/notice/blocks.h"
#include "tests/support/board.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

const std::string kWhen = "03/03/1995 at 21:05";  // the clock of Board::Run

// The board of fixture `name` is copied from before/; afterwards it must
// hold exactly the files of before/ with those of after/ in their place.
void ExpectGoldenRun(const std::string& name) {
    SCOPED_TRACE(name);
    const std::string fixture = std::string(ZEPHR_FIXTURES) + "/notices/" + name;
    Board board;
    fs::copy(fixture + "/before", board.Dir(), fs::copy_options::recursive);
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    Files expected = FileTree(fixture + "/before");
    for (const auto& [path, bytes] : FileTree(fixture + "/after")) expected[path] = bytes;
    ExpectSameFiles(FileTree(board.Dir()), expected);
}

// JOHN SMITH was new, uploaded and dropped carrier. The user file holds
// JOHN SMITHSON at 5, john smith at 8, JOHN SMITH at 12 and a CR and a
// Ctrl-Z in one name area. The templates hold a Ctrl-Z and lack a last
// line end; the ASCII notice file and the personal ASCII file exist and
// end in a Ctrl-Z, their ANSI twins do not exist yet.
TEST(NoticeRun, WritesThreeBlocksAndThreeDeliveriesInTableOrder) {
    ExpectGoldenRun("three-events");
}

// OTTO NOBODY dropped carrier and gave a bad password but has no record:
// both notices are written, no personal file is made, and the board has
// no templates at all.
TEST(NoticeRun, WritesNoticesButDeliversNothingToACallerWithoutARecord) {
    ExpectGoldenRun("unknown-caller");
}

// The stamp as a time, from "DD/MM/YYYY at HH:MM" at `at`; -1 when it does not read so.
time_t StampAt(const std::string& text, size_t at) {
    struct tm stamp = {};
    stamp.tm_isdst = -1;
    if (at == std::string::npos ||
        sscanf(text.c_str() + at, "%2d/%2d/%4d at %2d:%2d", &stamp.tm_mday, &stamp.tm_mon,
               &stamp.tm_year, &stamp.tm_hour, &stamp.tm_min) != 5)
        return -1;
    stamp.tm_mon -= 1;
    stamp.tm_year -= 1900;
    return mktime(&stamp);
}

// Unpinned, the notices carry the system's local date and time: within a
// minute of the clock around the run.
TEST(NoticeRun, StampsTheNoticesWithTheSystemsClock) {
    // Local time half a day and half an hour off UTC, in the test and the run alike.
    struct Zone {
        Zone() : had(getenv("TZ") != nullptr), was(had ? getenv("TZ") : "") {
            setenv("TZ", "ZST-12:30", 1);
            tzset();
        }
        ~Zone() {
            had ? setenv("TZ", was.c_str(), 1) : unsetenv("TZ");
            tzset();
        }
        bool had;
        std::string was;
    } zone;
    Board board;
    fs::copy(std::string(ZEPHR_FIXTURES) + "/notices/three-events/before", board.Dir(),
             fs::copy_options::recursive);
    const time_t before = time(nullptr);
    RunResult run = board.Run({"ZEPHR_TEST_CLOCK="});
    const time_t after = time(nullptr);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string notices = board.Read("NOTICE.BBS");
    const std::string lead = "JOHN SMITH dropped carrier on ";
    const size_t at = notices.find(lead);
    const time_t stamp = StampAt(notices, at == std::string::npos ? at : at + lead.size());
    ASSERT_NE(stamp, -1) << notices;
    EXPECT_GE(stamp, before - 60) << notices.substr(at);
    EXPECT_LE(stamp, after + 60) << notices.substr(at);
}

struct Template {
    std::string base, ansi, ascii;
};
const std::vector<Template> kTemplates = {
    {"ZEPHRDRP", "\x1B[31mCarrier lost.\r\n", "Carrier lost.\r\n"},
    {"ZEPHRNEW", "\x1B[32mWelcome!\r\n", "Welcome!\r\n"},
    {"ZEPHRUPL", "\x1B[33mThanks.\r\n", "Thanks.\r\n"},
    {"ZEPHRPWD", "\x1B[35mMind your password.\r\n", "Mind your password.\r\n"},
};
// The events of the last caller in table order, with their templates.
const char* const kWords[] = {"dropped carrier", "first called @BOARDNAME@", "uploaded file(s)"};

// Fourteen callers, then `last`, who was new, uploaded and dropped carrier.
std::string CallersLog(const std::string& last, const std::vector<std::string>& events) {
    std::string log;
    for (int i = 1; i <= 14; ++i)
        log += LoggedCall("CALLER " + std::to_string(i), "10:00", "10:30");
    return log + LoggedCall(last, "21:00", "21:04", events);
}

const std::vector<std::string> kThreeEvents = {"NEW USER questionnaire completed",
                                               "Upload: SONGS.ZIP", "Loss of carrier"};

std::string Users(const std::vector<std::string>& names) {
    std::string users;
    for (const std::string& name : names) users += name + std::string(256 - name.size(), '\0');
    return users;
}

// ANN LEE is record 3; every switch is on.
void SetUpBoard(const Board& board, const std::string& last = "ANN LEE",
                const std::vector<std::string>& events = kThreeEvents,
                const std::string& flags = "YYYY") {
    board.Standard(CallersLog(last, events), "SYSOP", flags);
    board.Write("BBS/MWORK/USERS.DAT", Users({"SYSOP", "JOHN SMITH", "ANN LEE", "MARY JONES"}));
    for (const Template& t : kTemplates) {
        board.Write(t.base + ".ANS", t.ansi);
        board.Write(t.base + ".BBS", t.ascii);
    }
}

std::string AnsiNotices(const std::string& name, int blocks) {
    std::string text;
    for (int i = 0; i < blocks; ++i) text += AnsiBlock(AnsiSentence(name, kWords[i], kWhen));
    return text;
}

std::string AsciiNotices(const std::string& name, int blocks) {
    std::string text;
    for (int i = 0; i < blocks; ++i) text += AsciiBlock(AsciiSentence(name, kWords[i], kWhen));
    return text;
}

// The first `events` deliveries of the last caller into one personal file.
std::string Delivered(int events, bool ansi) {
    std::string text;
    for (int i = 0; i < events; ++i)
        text += Delivery(ansi ? kTemplates[i].ansi : kTemplates[i].ascii);
    return text;
}

void MakeReadOnly(const Board& board, const std::string& relative, const std::string& bytes) {
    board.Write(relative, bytes);
    chmod(board.Path(relative).c_str(), 0444);
}

// Each stop ends the run at once; the notice blocks written so far and
// every delivery completed so far are on disk, and nothing else of the phase.
TEST(NoticeRun, StopsWhereAFileOfTheDeliveryFails) {
    const struct {
        const char* what;
        std::function<void(const Board&)> provoke;
        int status;
        int blocks;     // in each notice file
        Files display;  // the DISPLAY directory afterwards
    } cases[] = {
        {"user file missing",
         [](const Board& b) { fs::remove(b.Path("BBS/MWORK/USERS.DAT")); },
         2,
         1,
         {}},
        {"ANSI template missing",
         [](const Board& b) {
             fs::remove(b.Path("ZEPHRDRP.ANS"));
             b.Write("BBS/DISPLAY/3.ANS", "old\r\n");
             b.Write("BBS/DISPLAY/3.BBS", "old\r\n");
         },
         2,
         1,
         {{"3.ANS", "old\r\n"}, {"3.BBS", "old\r\n"}}},
        {"ASCII template missing",
         [](const Board& b) { fs::remove(b.Path("ZEPHRDRP.BBS")); },
         2,
         1,
         {{"3.ANS", Delivered(1, true)}}},
        {"DISPLAY directory missing",
         [](const Board& b) { fs::remove(b.Path("BBS/DISPLAY")); },
         3,
         1,
         {}},
        {"personal ANSI file read-only",
         [](const Board& b) { MakeReadOnly(b, "BBS/DISPLAY/3.ANS", "old\r\n"); },
         5,
         1,
         {{"3.ANS", "old\r\n"}}},
        {"personal ASCII file read-only",
         [](const Board& b) { MakeReadOnly(b, "BBS/DISPLAY/3.BBS", "old\r\n"); },
         5,
         1,
         {{"3.ANS", Delivered(1, true)}, {"3.BBS", "old\r\n"}}},
        {"second ASCII template missing",
         [](const Board& b) { fs::remove(b.Path("ZEPHRNEW.BBS")); },
         2,
         2,
         {{"3.ANS", Delivered(2, true)}, {"3.BBS", Delivered(1, false)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        SetUpBoard(board);
        c.provoke(board);
        RunResult run = board.Run();
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output.rfind("Runtime error 00" + std::to_string(c.status) + " at ", 0), 0u)
            << run.output;
        EXPECT_EQ(board.Read("NOTICE.ANS"), AnsiNotices("ANN LEE", c.blocks));
        EXPECT_EQ(board.Read("NOTICE.BBS"), AsciiNotices("ANN LEE", c.blocks));
        ExpectSameFiles(FileTree(board.Path("BBS/DISPLAY")), c.display);
    }
}

// A logged-off line that starts with the blank before "logged off" leaves
// an empty name: the notices read " dropped carrier on ...", and with no
// lookup at all the missing user file does not matter.
TEST(NoticeRun, WritesNoticesForAnEmptyNameWithoutLookingItUp) {
    Board board;
    SetUpBoard(board, "");
    fs::remove(board.Path("BBS/MWORK/USERS.DAT"));
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(board.Read("NOTICE.BBS"), AsciiNotices("", 3));
    EXPECT_EQ(board.Read("NOTICE.ANS"), AnsiNotices("", 3));
    EXPECT_NE(board.Read("NOTICE.BBS").find("\r\n dropped carrier on 03/03/1995 at 21:05.\r\n"),
              std::string::npos);
    EXPECT_NE(board.Read("NOTICE.ANS").find("\x1B[32;1m \x1B[33m dropped carrier on "),
              std::string::npos);
    EXPECT_EQ(FileTree(board.Path("BBS/DISPLAY")), Files{});
}

// The notice files are opened all the same: the missing ANSI one is made
// empty, the existing ASCII one keeps its bytes, no personal file appears.
TEST(NoticeRun, AddsNothingWhenNoEventFires) {
    const struct {
        const char* what;
        const char* flags;
        std::vector<std::string> events;
    } cases[] = {
        {"every switch off", "NNNN", kThreeEvents},
        {"no event", "YYYY", {}},
        {"only the carrier switch, DR0",
         "YNNN",
         {"NEW USER", "Upload: SONGS.ZIP", "Incorrect password"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        SetUpBoard(board, "ANN LEE", c.events, c.flags);
        board.Write("NOTICE.BBS", "old notice\r\n");
        RunResult run = board.Run();
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(board.Read("NOTICE.ANS"), "");
        EXPECT_EQ(board.Read("NOTICE.BBS"), "old notice\r\n");
        EXPECT_EQ(FileTree(board.Path("BBS/DISPLAY")), Files{});
    }
}

// Record 70,000 is beyond what 16 bits, signed or not, can count.
TEST(NoticeRun, DeliversToARecordBeyondSixteenBits) {
    Board board;
    SetUpBoard(board);
    std::vector<std::string> names(69999, "SOMEONE");
    names.push_back("ANN LEE");
    board.Write("BBS/MWORK/USERS.DAT", Users(names));
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    ExpectSameFiles(FileTree(board.Path("BBS/DISPLAY")),
                    {{"70000.ANS", Delivered(3, true)}, {"70000.BBS", Delivered(3, false)}});
}

// The sample board: its last caller, ANN LEE, dropped carrier, was new and
// uploaded; she is the last of its users, record 17.
TEST(NoticeRun, DeliversTheSampleBoardsMessagesToItsLastCaller) {
    const std::string sample = std::string(ZEPHR_FIXTURES) + "/../../examples/board";
    Board board;
    fs::copy(sample, board.Dir(), fs::copy_options::recursive);
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(board.Read("NOTICE.ANS"), AnsiNotices("ANN LEE", 3));
    EXPECT_EQ(board.Read("NOTICE.BBS"), AsciiNotices("ANN LEE", 3));
    std::string ansi, ascii;
    for (const char* base : {"ZEPHRDRP", "ZEPHRNEW", "ZEPHRUPL"}) {
        ansi += Delivery(ReadFileBytes(sample + "/" + base + ".ANS"));
        ascii += Delivery(ReadFileBytes(sample + "/" + base + ".BBS"));
    }
    ExpectSameFiles(FileTree(board.Path("BBS/DISPLAY")),
                    {{".keep", ""}, {"17.ANS", ansi}, {"17.BBS", ascii}});
}

}  // namespace
}  // namespace zephr::test

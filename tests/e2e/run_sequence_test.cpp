// Whole runs of the binary: the orderly stops, the stops of a failed file
// operation, the final screen of a normal run and the files it leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/held_step.h"

namespace zephr::test {
namespace {

// Each test fills a fresh board directory with a configuration, a callers log or leftover files,
// runs the binary there, and compares four things: exit status, standard output, the dumped screen
// and the files left behind. The helpers at the top build the input texts and the expected rows.
// Screen checks go through glyph rows of 80 cells and attribute rows of 160 hex digits. Tests that
// care about bulletin content first make a reference run on a second board and compare whole files
// with it. A stop drawn on the screen leaves standard output empty, while a failed operation puts
// its message there.
const std::string kAnsiClose = "\x1B[0;37;40m";

// Every name under the board's directory, relative to it.
std::set<std::string> Entries(const Board& board) {
    // Only names are collected, so a file rewritten in place leaves the set equal. Tests that care
    // about content also read the file.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board.Dir()))
        names.insert(std::filesystem::relative(entry.path(), board.Dir()).string());
    return names;
}

// The attribute bytes of one screen row as the dump holds them, two hex digits a cell.
std::string AttributeRow(const std::string& screen, int row) {
    // After the head line come 25 glyph rows of 80 bytes and a line end, 2025 bytes in all, then
    // attribute rows of 160 digits and a line end. Row 3 therefore starts 2025 + 2 * 161 = 2347
    // bytes after the head line.
    size_t start = screen.find('\n') + 1 + 25 * 81 + static_cast<size_t>(row - 1) * 161;
    // A dump that is too short gives an empty string, so the caller's comparison fails with a
    // message instead of substr throwing.
    return start + 160 <= screen.size() ? screen.substr(start, 160) : std::string();
}

// Builds part of an expected attribute row: Cells(2, "1f") gives "1f1f". The counts used for one
// row must add up to 80.
std::string Cells(int count, const std::string& attribute) {
    std::string row;
    for (int i = 0; i < count; ++i) row += attribute;
    return row;
}

std::string Padded(const std::string& text) {
    // The text may hold at most 80 bytes, one per cell. The subtraction is unsigned, so a longer
    // text would wrap to a huge count and make the string constructor throw.
    return text + std::string(80 - text.size(), ' ');
}

std::string Call(const std::string& name, const std::string& on, const std::string& off,
                 const std::string& events = "") {
    // The events go in as they are between logon and logoff, so each one must bring its own CR LF.
    return "****************************************\r\n" + name + " logged on at 03-03-95 " + on +
           " at 2400 baud\r\n" + events + name + " logged off at 03-03-95 " + off + "\r\n";
}

std::string TwoCalls() {
    return Call("JOHN SMITH", "08:02", "08:31", "Download: GAMES.ZIP\r\n") +
           Call("ANN LEE", "11:01", "11:12");
}

// Fifteen calls; the last caller dropped carrier.
std::string FifteenCalls() {
    std::string log;
    for (int i = 1; i <= 15; ++i) {
        // Dropping the first digit of 100 + i keeps a leading zero: 107 gives "07" and 115 gives
        // "15".
        std::string name = "CALLER " + std::to_string(100 + i).substr(1);
        log += Call(name, "10:00", "10:30", i == 15 ? "Loss of carrier\r\n" : "");
    }
    return log;
}

std::vector<std::string> StandardLines() {
    return {"Test Board", "SYSOP", "0", "LAST.BBS", "LAST.ANS",   "BBS",
            "N",          "N",     "N", "N",        "NOTICE.ANS", "NOTICE.BBS"};
}

// Writes the whole file from the standard lines with one replaced, so it goes after Standard(),
// and a second call undoes the first. The line number counts from 1 to 12 and is not checked.
void SetLine(const Board& board, size_t line, const std::string& text) {
    std::vector<std::string> lines = StandardLines();
    lines[line - 1] = text;
    board.Write("ZEPHR.CFG", ConfigText(lines));
}

// Accepts a single line such as "Runtime error 106 at X.\r\n". What stands for X is left open but
// may not be empty, and the last check rules out a second line before or after it.
bool IsStopMessage(const std::string& output, const std::string& code) {
    const std::string head = "Runtime error " + code + " at ";
    return output.rfind(head, 0) == 0 && output.size() > head.size() + 3 &&
           output.compare(output.size() - 3, 3, ".\r\n") == 0 &&
           output.find('\n') == output.size() - 1;
}

TEST(RunSequence, WithoutConfigurationHaltsWith3AndTouchesNothing) {
    struct Case {
        const char* what;
        bool configIsDirectory;
    } cases[] = {{"empty directory", false}, {"ZEPHR.CFG is a directory", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        if (c.configIsDirectory) board.MakeDir("ZEPHR.CFG");
        // Taken after the setup, so equality after the run means that no name was added or
        // removed.
        std::set<std::string> before = Entries(board);
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(Entries(board), before);
        // An empty line, then the message, at the start cursor in the start colours.
        EXPECT_EQ(ScreenHead(run.screen), "cursor 1 3 colours 7 0");
        EXPECT_EQ(ScreenRow(run.screen, 1), Padded(""));
        EXPECT_EQ(ScreenRow(run.screen, 2),
                  Padded("ZEPHR.CFG not found... Zephrandolin v2.1 HALTED"));
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(AttributeRow(run.screen, row), Cells(80, "07")) << "row " << row;
        for (int row = 3; row <= 25; ++row) EXPECT_EQ(ScreenRow(run.screen, row), Padded(""));
    }
}

TEST(RunSequence, WithoutCallersLogHaltsWith4AndCreatesNothing) {
    struct Case {
        // The log name is the configured directory plus "\MWORK\CALLERS.LOG" with nothing trimmed:
        // a closing backslash is doubled and a closing blank stays.
        std::string bbsDir, logName;
    } cases[] = {
        {"BBS", "BBS\\MWORK\\CALLERS.LOG"},
        {"BBS\\", "BBS\\\\MWORK\\CALLERS.LOG"},
        {"NOWHERE ", "NOWHERE \\MWORK\\CALLERS.LOG"},
        {"", "\\MWORK\\CALLERS.LOG"},  // the root of the drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bbsDir);
        Board board;
        SetLine(board, 6, c.bbsDir);
        board.MakeDir("BBS/MWORK");  // the directory is there, the log is not
        // A leftover session file with known content shows that the halt comes before the run
        // rewrites or erases it.
        board.Write("TEMP1.ZPH", "old");
        std::set<std::string> before = Entries(board);
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(Entries(board), before);
        EXPECT_EQ(board.Read("TEMP1.ZPH"), "old");

        // The status is 29 characters and 23 blanks, 52 cells. Written from column 35 it fills the
        // 46 cells left on row 3 and wraps its last 6 onto row 4.
        std::string status = "-=- Reading configuration -=-" + std::string(23, ' ');
        EXPECT_EQ(ScreenRow(run.screen, 3), std::string(34, ' ') + status.substr(0, 46));
        EXPECT_EQ(AttributeRow(run.screen, 3), Cells(34, "07") + Cells(46, "0f"));
        EXPECT_EQ(ScreenRow(run.screen, 4), Padded(status.substr(46)));
        EXPECT_EQ(AttributeRow(run.screen, 4), Cells(6, "0f") + Cells(74, "07"));
        // The halt stands at the cursor as found, in white on blue.
        std::string message = c.logName + " not found... Zephrandolin v2.1 HALTED";
        EXPECT_EQ(ScreenRow(run.screen, 1), Padded(""));
        EXPECT_EQ(ScreenRow(run.screen, 2), Padded(message));
        EXPECT_EQ(AttributeRow(run.screen, 2),
                  Cells(int(message.size()), "1f") + Cells(80 - int(message.size()), "07"));
        // Colours 15 and 1 are the two halves of attribute 1f, so the halt leaves its own colours
        // set.
        EXPECT_EQ(ScreenHead(run.screen), "cursor 1 3 colours 15 1");
    }
}

TEST(RunSequence, BadNumberStopsWith106BeforeTheCallersLogIsSought) {
    Board board;
    SetLine(board, 3, "42abc");  // and no callers log either
    std::set<std::string> before = Entries(board);
    RunResult run = board.Run();
    // The board has no callers log, so a run that looked for it first would end with 4 instead.
    EXPECT_EQ(run.status, 106);
    EXPECT_TRUE(IsStopMessage(run.output, "106")) << run.output;
    EXPECT_EQ(Entries(board), before);
}

TEST(RunSequence, SessionFileFailureStopsBeforeTheScreenIsCleared) {
    Board board;
    board.Standard(TwoCalls());
    board.Write("TEMP1.ZPH", "old");
    // A read-only file makes the run's attempt to write it fail. This needs an ordinary user,
    // since root may write to it regardless of the mode.
    chmod(board.Path("TEMP1.ZPH").c_str(), 0444);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 5);
    EXPECT_TRUE(IsStopMessage(run.output, "005")) << run.output;
    EXPECT_EQ(board.Read("TEMP1.ZPH"), "old");
    EXPECT_FALSE(board.Exists("TEMP2.ZPH"));
    EXPECT_EQ(ScreenRow(run.screen, 1), Padded(""));
    // The status from the configuration phase is still at columns 35 to 63, which a cleared screen
    // would have wiped.
    EXPECT_EQ(ScreenRow(run.screen, 3).substr(34, 29), "-=- Reading configuration -=-");
    EXPECT_EQ(ScreenHead(run.screen), "cursor 1 1 colours 15 1");
}

TEST(RunSequence, BulletinInAMissingDirectoryStopsWith3) {
    struct Case {
        size_t line;
        bool asciiBulletinMade;
    } cases[] = {{4, false}, {5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bulletin path on line " + std::to_string(c.line));
        Board board;
        board.Standard(TwoCalls());
        SetLine(board, c.line, "NODIR\\LAST.TXT");
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 3);
        // Exit 3 is also the status of a missing configuration. The message on standard output
        // tells the two apart, as that halt leaves the output empty.
        EXPECT_TRUE(IsStopMessage(run.output, "003")) << run.output;
        // The selection has run: the session file is erased, the selection file stays.
        EXPECT_FALSE(board.Exists("TEMP1.ZPH"));
        EXPECT_TRUE(board.Exists("TEMP2.ZPH"));
        EXPECT_EQ(board.Exists("LAST.BBS"), c.asciiBulletinMade);
        EXPECT_FALSE(board.Exists("LAST.ANS"));
        EXPECT_FALSE(board.Exists("NODIR"));
        // The selection mark still blinks, the extraction mark is done.
        EXPECT_EQ(ScreenAttribute(run.screen, 2, 7), 0x1f);
        // 0x9e is the blink bit 0x80 plus background 1 and foreground 14, blinking yellow on blue.
        EXPECT_EQ(ScreenAttribute(run.screen, 2, 8), 0x9e);
        EXPECT_EQ(ScreenHead(run.screen).substr(0, 10), "cursor 3 8");
    }
}

TEST(RunSequence, NormalRunLeavesTheFinalScreen) {
    Board board;
    board.Standard(TwoCalls());
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ScreenHead(run.screen), "cursor 1 12 colours 7 0");

    const std::string rule(22, '\xC4');
    // The text is 27 characters and 23 blanks, 50 cells from column 35. Row 3 takes 46 of them,
    // and the 4 that wrap onto row 4 are all blanks.
    const std::string status = "-=- Bulletins generated -=-" + std::string(23, ' ');
    struct Row {
        int row;
        std::string glyphs, attributes;
    } rows[] = {
        {1, Padded("\xDA" + rule + "\xBF "), Cells(25, "1f") + Cells(55, "0f")},
        {2, Padded("\xB3 Quintel BBS presents \xB3 "), Cells(25, "1f") + Cells(55, "0f")},
        {3, "\xC0" + rule + "\xD9 " + std::string(9, ' ') + status.substr(0, 46),
         Cells(25, "1f") + Cells(55, "0f")},
        {4, Padded(""), Cells(80, "0f")},
        {5, Padded("Zephrandolin v2.1 by Quelbrant"), Cells(30, "0e") + Cells(50, "0f")},
        {6, Padded(""), Cells(80, "0f")},
        {7, Padded(" \xFE  Searching entries in callers log..."),
         Cells(39, "1f") + Cells(41, "0f")},
        {8, Padded(" \xFE  Sorting callers...                 "),
         Cells(39, "1f") + Cells(41, "0f")},
        {9, Padded(" \xFE  Creating bulletins...              "),
         Cells(39, "1f") + Cells(41, "0f")},
        {10, Padded(""), Cells(80, "0f")},
        {11, Padded("Zephrandolin Finished..."), Cells(24, "07") + Cells(56, "0f")},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Cp437ToUtf8(ScreenRow(run.screen, r.row)), Cp437ToUtf8(r.glyphs))
            << "row " << r.row;
        EXPECT_EQ(AttributeRow(run.screen, r.row), r.attributes) << "row " << r.row;
    }
    for (int row = 12; row <= 25; ++row) {
        EXPECT_EQ(ScreenRow(run.screen, row), Padded("")) << "row " << row;
        EXPECT_EQ(AttributeRow(run.screen, row), Cells(80, "0f")) << "row " << row;
    }

    EXPECT_TRUE(board.Exists("TEMP2.ZPH"));
    EXPECT_FALSE(board.Exists("TEMP1.ZPH"));
    std::string ansi = board.Read("LAST.ANS"), ascii = board.Read("LAST.BBS");
    // Without this guard the subtraction in the next check could wrap below zero.
    ASSERT_GT(ansi.size(), kAnsiClose.size());
    EXPECT_EQ(ansi.substr(ansi.size() - kAnsiClose.size()), kAnsiClose);
    // The first place the closing sequence is found must be the end of the file, so it occurs
    // exactly once.
    EXPECT_EQ(ansi.find(kAnsiClose), ansi.size() - kAnsiClose.size());
    EXPECT_EQ(ascii.find('\x1B'), std::string::npos);
    EXPECT_EQ(ascii.substr(ascii.size() - 2), "\r\n");
}

TEST(RunSequence, BbsDirIsUsedUnchanged) {
    Board reference;
    reference.Standard(TwoCalls());
    ASSERT_EQ(reference.Run().status, 0);

    Board board;
    board.Standard(TwoCalls());
    SetLine(board, 6, "BBS\\");  // the callers log becomes BBS\\MWORK\CALLERS.LOG
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(board.Read("LAST.BBS"), reference.Read("LAST.BBS"));
    EXPECT_EQ(board.Read("LAST.ANS"), reference.Read("LAST.ANS"));
}

TEST(RunSequence, EmptyBulletinPathWritesToStandardOutput) {
    Board reference;
    reference.Standard(TwoCalls());
    ASSERT_EQ(reference.Run().status, 0);
    struct Case {
        size_t line;
        std::string file;
    } cases[] = {{4, "LAST.BBS"}, {5, "LAST.ANS"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Board board;
        board.Standard(TwoCalls());
        SetLine(board, c.line, "");
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 0);
        // Equality with the whole reference file also shows that nothing else is mixed into
        // standard output.
        EXPECT_EQ(run.output, reference.Read(c.file));
        EXPECT_FALSE(board.Exists(c.file));
    }
}

// Waits, bounded, until the run has opened the FIFO for reading; false when
// the run ended first.
bool OpenWhenRead(const std::string& fifo, int pid, int& fd) {
    // 20000 tries with a pause of 500 microseconds bound the wait at a little over ten seconds.
    for (int tries = 0; tries < 20000; ++tries) {
        // A non-blocking open for writing fails on a FIFO until some process has it open for
        // reading, so success is itself the sign that the run has arrived.
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) return true;
        // With WNOHANG, waitid also returns 0 when the child is still running. The zeroed si_pid
        // is what tells that case from an exit.
        siginfo_t info = {};
        // WNOWAIT leaves the ended child waitable, so its exit status can still be collected
        // afterwards.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return false;
        usleep(500);
    }
    return false;
}

// The run is held before the user file in the notice phase by the test's
// pipe, the test breaks it there, and the bytes already written stay.
TEST(RunSequence, UserBreakEndsWith255AndKeepsWhatWasWritten) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals and FIFOs";
    Board reference;
    reference.Standard(FifteenCalls(), "SYSOP", "YNNN");
    // Empty like the held pipe once it is closed, so both runs see the same user data.
    reference.Write("BBS/MWORK/USERS.DAT", "");
    ASSERT_EQ(reference.Run().status, 0);

    Board board;
    board.Standard(FifteenCalls(), "SYSOP", "YNNN");
    board.Write("BBS/MWORK/USERS.DAT", "");
    const HeldStep held(board, kHoldAtUserFile);
    ASSERT_TRUE(held.Made());
    bool reached = false;
    RunHooks hooks;
    hooks.started = [&](int pid) {
        int fd = -1;
        reached = OpenWhenRead(held.Pipe(), pid, fd);
        if (!reached) return;
        // The signal goes before the close. The other way round, the run could read end of file
        // and finish normally before the break came.
        kill(pid, SIGINT);
        close(fd);  // an empty user file: the run never waits for ever
    };
    RunResult run = board.RunWith(hooks);
    ASSERT_TRUE(reached) << "the run ended before it read the user file: " << run.output;
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.screen.find("^C"), std::string::npos);
    EXPECT_EQ(board.Read("LAST.ANS"), reference.Read("LAST.ANS"));
    EXPECT_EQ(board.Read("LAST.BBS"), reference.Read("LAST.BBS"));
    EXPECT_EQ(board.Read("NOTICE.BBS"), reference.Read("NOTICE.BBS"));
    EXPECT_EQ(board.Read("NOTICE.ANS"), reference.Read("NOTICE.ANS"));
}

}  // namespace
}  // namespace zephr::test

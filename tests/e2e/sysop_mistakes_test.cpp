// A sysop's ordinary mistakes, each made on a good copy of the sample board:
// the run gives exactly what the good board gives, or it stops before it
// writes anything wrong and its line names the cause. Never exit 0 with a
// wrong bulletin, never a stop without a word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/e2e/sysop_lines.h"
#include "tests/support/board.h"
#include "tests/support/pty.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(ZEPHR_FIXTURES) + "/../../examples/board";
const std::string kLog = "BBS/MWORK/CALLERS.LOG";

void CopySample(const Board& board) {
    fs::copy(kSample, board.Dir(), fs::copy_options::recursive);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every file of the board but the two the mistakes are made in.
Files Outcome(const Board& board) {
    Files files = FileTree(board.Dir());
    files.erase("ZEPHR.CFG");
    files.erase(kLog);
    return files;
}

// A name as the line gives it: a relative one with the folder it was taken in.
std::string InFolder(const Board& board, const std::string& name) {
    return name + " (in " + Native(board.Dir()) + ")";
}

// The line a stop, halt or warning is expected to give: none on DOS.
std::string Said(const std::string& line) {
    return UnderDosBox() ? "" : Lines({line});
}

TEST(SysopMistakes, ACopyMadeTheUsualWaysGivesTheGoodBoardsFiles) {
    Board reference;
    CopySample(reference);
    ASSERT_EQ(reference.Run().status, 0);
    const struct {
        const char* mistake;
        std::function<void(const Board&)> make;
    } cases[] = {
        {"CALLERS.LOG copied with LF line ends",
         [](const Board& b) { b.Write(kLog, Replaced(b.Read(kLog), "\r\n", "\n")); }},
        {"a Ctrl-Z in the middle of CALLERS.LOG and one at its end",
         [](const Board& b) {
             std::string log = b.Read(kLog);
             const size_t middle = log.find("\r\n", log.size() / 2) + 2;
             b.Write(kLog, log.substr(0, middle) + "\x1A" + log.substr(middle) + "\x1A");
         }},
        {"a Ctrl-Z typed into the last caller's name, in an LF log",
         [](const Board& b) {
             std::string log = Replaced(b.Read(kLog), "\r\n", "\n");
             const size_t last = log.rfind(" logged on");
             b.Write(kLog, log.substr(0, last - 2) + "\x1A" + log.substr(last - 2));
         }},
        {"ZEPHR.CFG saved with LF line ends",
         [](const Board& b) { b.Write("ZEPHR.CFG", Replaced(b.Read("ZEPHR.CFG"), "\r\n", "\n")); }},
        {"ZEPHR.CFG saved as UTF-8 with a byte-order mark",
         [](const Board& b) { b.Write("ZEPHR.CFG", "\xEF\xBB\xBF" + b.Read("ZEPHR.CFG")); }},
        {"ZEPHR.CFG with LF line ends and a byte-order mark",
         [](const Board& b) {
             b.Write("ZEPHR.CFG", "\xEF\xBB\xBF" + Replaced(b.Read("ZEPHR.CFG"), "\r\n", "\n"));
         }},
        {"blanks after the paths of lines 4, 5, 11 and 12",
         [](const Board& b) {
             std::string config = b.Read("ZEPHR.CFG");
             for (std::string name : {"LASTCALL.BBS", "LASTCALL.ANS", "NOTICE.ANS", "NOTICE.BBS"})
                 config = Replaced(config, "\n" + name + "\r", "\n" + name + "  \r");
             b.Write("ZEPHR.CFG", config);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mistake);
        Board board;
        CopySample(board);
        c.make(board);
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ProgramErrors(run), "");
        // The checkpoints differ as the logs do: each holds its own log's check values.
        Files seen = Outcome(board), expected = Outcome(reference);
        seen.erase(kCheckpoint);
        expected.erase(kCheckpoint);
        ExpectSameFiles(seen, expected);
    }
}

// Fewer than twelve lines would send the settings it lacks to standard
// output: the run halts before it reads or writes anything else.
TEST(SysopMistakes, AZephrCfgShortOfLinesHaltsHavingTouchedNothing) {
    const struct {
        int lines;
        const char* words;
    } cases[] = {{11, "has 11 lines"}, {1, "has 1 line"}, {0, "has 0 lines"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        Board board;
        CopySample(board);
        std::string config = board.Read("ZEPHR.CFG");
        size_t end = 0;
        for (int i = 0; i < c.lines; ++i) end = config.find("\r\n", end) + 2;
        board.Write("ZEPHR.CFG", config.substr(0, end));
        const Files before = FileTree(board.Dir());
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.output, "");
        const std::string words = std::string("ZEPHR.CFG ") + c.words + ", needs 12";
        EXPECT_EQ(ProgramErrors(run),
                  Said("zephr: " + words + " (in " + Native(board.Dir()) + ")"));
        EXPECT_NE(run.screen.find(words + "... Zephrandolin v2.1 HALTED"), std::string::npos);
        ExpectSameFiles(FileTree(board.Dir()), before);
    }
}

// A folder named ZEPHR.CFG is not a missing file: the line says what it is.
TEST(SysopMistakes, AFolderNamedZephrCfgIsSaidToBeOne) {
    Board board;
    board.MakeDir("ZEPHR.CFG");
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(ProgramErrors(run), Said("zephr: " + InFolder(board, "ZEPHR.CFG") +
                                       " is a folder, not the configuration file"));
}

// A log with bytes in it that gives no call leaves the bulletin empty: the
// run goes on and warns.
TEST(SysopMistakes, ALogThatGivesNoCallIsWarnedOf) {
    Board board;
    CopySample(board);
    const std::string log =
        Replaced(board.Read(kLog), "****************************************\r\n", "");
    board.Write(kLog, log);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ProgramErrors(run),
              Said("zephr: warning: " + InFolder(board, "BBS\\MWORK\\CALLERS.LOG") + " holds " +
                   std::to_string(log.size()) +
                   " bytes but no call: no line of 40 asterisks followed by a logged-on line (a "
                   "log of another board, or line ends other than CR LF, CR or LF?)"));

    Board empty;
    CopySample(empty);
    empty.Write(kLog, "");
    run = empty.Run();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ProgramErrors(run), "");
}

// A stop in the notices or the deliveries leaves both bulletins as a whole
// run writes them: the ANSI one with its closing colour reset.
TEST(SysopMistakes, AStopAfterTheBulletinsLeavesThemWhole) {
    Board reference;
    CopySample(reference);
    ASSERT_EQ(reference.Run().status, 0);
    const struct {
        const char* mistake;
        const char* removed;
    } cases[] = {{"no DISPLAY folder", "BBS/DISPLAY"},
                 {"no USERS.DAT", "BBS/MWORK/USERS.DAT"},
                 {"a template missing", "ZEPHRDRP.BBS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mistake);
        Board board;
        CopySample(board);
        fs::remove_all(board.Path(c.removed));
        RunResult run = board.Run();
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(board.Read("LASTCALL.ANS"), reference.Read("LASTCALL.ANS"));
        EXPECT_EQ(board.Read("LASTCALL.BBS"), reference.Read("LASTCALL.BBS"));
    }
}

// Standard error a terminal the run draws nothing on (TERM=dumb): the line
// still reaches it, so no stop or halt ends without a word.
TEST(SysopMistakes, AtATerminalWithNoScreenTheLineStillComes) {
    if (UnderRunner()) GTEST_SKIP() << "needs a POSIX terminal";
    Pty pty;
    ASSERT_TRUE(pty.Open());
    Board board;
    CopySample(board);
    fs::remove(board.Path(kLog));
    RunHooks hooks;
    hooks.inChild = [&pty] {
        setenv("TERM", "dumb", 1);
        dup2(pty.slave, 2);
    };
    RunResult run = board.RunWith(hooks);
    EXPECT_EQ(run.status, 4);
    std::string said;
    char bytes[4096];
    for (pollfd ready{pty.master, POLLIN, 0}; poll(&ready, 1, 200) > 0;) {
        ssize_t got = read(pty.master, bytes, sizeof bytes);
        if (got <= 0) break;
        said.append(bytes, static_cast<size_t>(got));
    }
    EXPECT_EQ(said, "zephr: " + InFolder(board, "BBS\\MWORK\\CALLERS.LOG") +
                        " not found (line 6 of ZEPHR.CFG names the board directory)\r\n");
}

// Every recipe that starts the program without a call (cron, a timer) sets
// line 13, or each run reports the last call again.
TEST(SysopMistakes, TheReadmesRecipesWithoutACallSetLine13) {
    std::ifstream readme(std::string(ZEPHR_FIXTURES) + "/../../README.md");
    ASSERT_TRUE(readme.good());
    std::string line, block;
    bool inBlock = false;
    int recipes = 0;
    auto check = [&recipes](const std::string& code) {
        const bool timed = code.find("* * * *") != std::string::npos ||
                           code.find("OnCalendar") != std::string::npos;
        if (!timed) return;
        ++recipes;
        EXPECT_NE(code.find("line 13"), std::string::npos) << code;
    };
    while (std::getline(readme, line)) {
        const bool code = line.rfind("    ", 0) == 0 || line.rfind("```", 0) == 0;
        if (code) {
            block += line + "\n";
            inBlock = true;
        } else if (inBlock && !line.empty()) {
            check(block);
            block.clear();
            inBlock = false;
        }
    }
    check(block);
    EXPECT_GT(recipes, 0);
}

// zephr --check on the sample board: every line ok, the status 0, not a
// byte written, no lock taken (a run holding it does not hold the check
// up), no work file made.
TEST(Check, TheSampleBoardPassesEveryCheckAndNothingIsTouched) {
    if (UnderDosBox()) GTEST_SKIP() << "the DOS build reads no command line";
    Board board;
    CopySample(board);
    const Files before = FileTree(board.Dir(), true);
    int held = -1;
    if (!UnderRunner()) {
        held = open(board.Path("ZEPHR.CFG").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    }
    RunResult run = board.RunWithArguments({"--check"});
    if (held >= 0) close(held);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ProgramErrors(run), "");
    std::istringstream lines(run.output);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_NE(line.find(": ok"), std::string::npos) << line;
    }
    // config, line 3, switches, log, the next run, 3 work files, 4 written
    EXPECT_EQ(count, 24) << run.output;
    // files, user file, DISPLAY, 8 templates, line 13, line 14
    EXPECT_NE(run.output.find("callers log " + InFolder(board, "BBS\\MWORK\\CALLERS.LOG") +
                              ": ok, CR LF line ends, 37 calls"),
              std::string::npos)
        << run.output;
    ExpectSameFiles(FileTree(board.Dir(), true), before);
}

// Each single mistake is named on its line, and the status is the code the
// run would stop with.
TEST(Check, EachMistakeIsNamedWithTheStatusOfTheRun) {
    if (UnderDosBox()) GTEST_SKIP() << "the DOS build reads no command line";
    const struct {
        const char* mistake;
        std::function<void(const Board&)> make;
        int status;
        std::string line;  // its name tried follows " (in " the board's folder
    } cases[] = {
        {"no ZEPHR.CFG", [](const Board& b) { fs::remove(b.Path("ZEPHR.CFG")); }, 3,
         "ZEPHR.CFG|: not found"},
        {"11 lines",
         [](const Board& b) {
             std::string config = b.Read("ZEPHR.CFG");
             b.Write("ZEPHR.CFG", config.substr(0, config.rfind("NOTICE.BBS")));
         },
         3, "ZEPHR.CFG|: has 11 lines, needs 12"},
        {"line 3 not a number",
         [](const Board& b) {
             b.Write("ZEPHR.CFG",
                     Replaced(b.Read("ZEPHR.CFG"), "SYSOP\r\n0\r\n", "SYSOP\r\n0x\r\n"));
         },
         106, "line 3 (a number): not a number (a decimal or $ hexadecimal integer)"},
        {"no callers log", [](const Board& b) { fs::remove(b.Path(kLog)); }, 4,
         "callers log BBS\\MWORK\\CALLERS.LOG|: not found (line 6 of ZEPHR.CFG names the board "
         "directory)"},
        {"a read-only bulletin",
         [](const Board& b) {
             b.Write("LASTCALL.ANS", "old\r\n");
             chmod(b.Path("LASTCALL.ANS").c_str(), 0444);
         },
         5, "ANSI bulletin (line 5) LASTCALL.ANS|: access denied"},
        {"a notice file in a missing folder",
         [](const Board& b) {
             b.Write("ZEPHR.CFG",
                     Replaced(b.Read("ZEPHR.CFG"), "\nNOTICE.BBS", "\nNODIR\\NOTICE.BBS"));
         },
         3, "ASCII notice file (line 12) NODIR\\NOTICE.BBS|: path not found"},
        {"no USERS.DAT", [](const Board& b) { fs::remove(b.Path("BBS/MWORK/USERS.DAT")); }, 2,
         "user file BBS\\MWORK\\USERS.DAT|: file not found"},
        {"no DISPLAY folder", [](const Board& b) { fs::remove_all(b.Path("BBS/DISPLAY")); }, 3,
         "DISPLAY folder BBS\\DISPLAY|: path not found"},
        {"a template missing", [](const Board& b) { fs::remove(b.Path("ZEPHRUPL.BBS")); }, 2,
         "template for upload ZEPHRUPL.BBS|: file not found"},
        {"a JSON file in a missing folder",
         [](const Board& b) {
             b.Write("ZEPHR.CFG",
                     Replaced(b.Read("ZEPHR.CFG"), "\nLASTCALL.JSN", "\nWWW\\LASTCALL.JSN"));
         },
         3, "JSON file (line 14) WWW\\LASTCALL.JSN|: path not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mistake);
        Board board;
        CopySample(board);
        c.make(board);
        const Files before = FileTree(board.Dir(), true);
        RunResult run = board.RunWithArguments({"--check"});
        EXPECT_EQ(run.status, c.status) << run.output;
        const size_t bar = c.line.find('|');
        const std::string line = bar == std::string::npos ? c.line
                                                          : InFolder(board, c.line.substr(0, bar)) +
                                                                c.line.substr(bar + 1);
        EXPECT_NE(run.output.find(line + (UnderWine() ? "\r\n" : "\n")), std::string::npos)
            << run.output;
        ExpectSameFiles(FileTree(board.Dir(), true), before);
    }
}

}  // namespace
}  // namespace zephr::test

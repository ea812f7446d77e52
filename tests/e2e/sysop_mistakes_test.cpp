// A sysop's ordinary mistakes, each made on a good copy of the sample board:
// the run gives exactly what the good board gives, or it stops before it
// writes anything wrong and its line names the cause. Never exit 0 with a
// wrong bulletin, never a stop without a word.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/e2e/sysop_lines.h"
#include "tests/support/board.h"
#include "tests/support/common_lock.h"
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

// The board's files are the reference's, but for a template the mistake
// was made in.
void ExpectSameOutcome(const Board& board, const Board& reference) {
    Files actual = Outcome(board);
    Files expected = Outcome(reference);
    // The checkpoints differ as the logs do: each holds its own log's check values.
    actual.erase(kCheckpoint);
    expected.erase(kCheckpoint);
    for (const auto& [name, bytes] : Outcome(reference))
        if (name.rfind("ZEPHR", 0) == 0 && actual.count(name) != 0 && actual.at(name) != bytes) {
            actual.erase(name);
            expected.erase(name);
        }
    ExpectSameFiles(actual, expected);
}

// The board's eight templates, as an editor of another system saves them.
void SaveTemplatesWithLfEnds(const Board& board) {
    for (const auto& [name, bytes] : FileTree(kSample))
        if (name.rfind("ZEPHR", 0) == 0 && name != "ZEPHR.CFG")
            board.Write(name, Replaced(bytes, "\r\n", "\n"));
}

// A name as the line gives it: a relative one with the folder it was taken in.
std::string InFolder(const Board& board, const std::string& name) {
    return name + " (in " + Native(board.Dir()) + ")";
}

// The line a stop, halt or warning is expected to give: none on DOS.
std::string Said(const std::string& line) {
    return UnderDosBox() ? "" : Lines({line});
}

// The screen's rows one after the other: a line longer than a row reads on.
std::string ScreenText(const std::string& screen) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += ScreenRow(screen, row);
    return text;
}

// A run that halts with 3 over ZEPHR.CFG having touched nothing: the words
// on the console, and with the folder on standard error.
void ExpectHaltOverConfigTouchingNothing(const Board& board, const std::string& words) {
    const Files before = FileTree(board.Dir(), true);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ProgramErrors(run), Said("zephr: " + InFolder(board, words)));
    EXPECT_NE(ScreenText(run.screen).find(words + "... Zephrandolin v2.1 HALTED"),
              std::string::npos)
        << ScreenText(run.screen);
    ExpectSameFiles(FileTree(board.Dir(), true), before);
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
        {"the eight templates saved with LF line ends", SaveTemplatesWithLfEnds},
        {"a blank after the board folder on line 6",
         [](const Board& b) {
             b.Write("ZEPHR.CFG", Replaced(b.Read("ZEPHR.CFG"), "\nBBS\r", "\nBBS \r"));
         }},
        {"a blank after the JSON file's name on line 14",
         [](const Board& b) {
             b.Write("ZEPHR.CFG",
                     Replaced(b.Read("ZEPHR.CFG"), "LASTCALL.JSN\r", "LASTCALL.JSN \r"));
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
        ExpectSameOutcome(board, reference);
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
        ExpectHaltOverConfigTouchingNothing(board,
                                            std::string("ZEPHR.CFG ") + c.words + ", needs 12");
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

// Line `number` (from 1) of the board's ZEPHR.CFG becomes `value`.
void SetConfigLine(const Board& board, int number, const std::string& value) {
    std::string config = board.Read("ZEPHR.CFG");
    size_t start = 0;
    for (int i = 1; i < number; ++i) start = config.find("\r\n", start) + 2;
    config.replace(start, config.find("\r\n", start) - start, value);
    board.Write("ZEPHR.CFG", config);
}

// Folders of 8.3 names, `count` of them, each followed by a backslash.
std::string DeepFolders(int count) {
    std::string path;
    for (int i = 0; i < count; ++i) path += "D234567" + std::to_string(i % 10) + "\\";
    return path;
}

std::string AsHostPath(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// Lines 1 and 2 of a ZEPHR.CFG saved as UTF-8 with its mark are turned into
// the board's code page 437, '?' for a character that has no glyph there:
// the files are those of a ZEPHR.CFG written in code page 437. Paths keep
// their bytes.
TEST(SysopMistakes, TextLinesOfAUtf8ZephrCfgAreWrittenInCodePage437) {
    const struct {
        const char* what;
        std::string utf8;
        std::string cp437;
    } cases[] = {
        {"letters with accents", "Z\xC3\xBCrich Caf\xC3\xA9 BBS", "Z\x81rich Caf\x82 BBS"},
        {"a character without a glyph", "Caf\xC3\xA9 \xE2\x82\xAC BBS", "Caf\x82 ? BBS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board reference;
        CopySample(reference);
        SetConfigLine(reference, 1, c.cp437);
        ASSERT_EQ(reference.Run().status, 0);
        Board board;
        CopySample(board);
        SetConfigLine(board, 1, c.utf8);
        board.Write("ZEPHR.CFG", "\xEF\xBB\xBF" + board.Read("ZEPHR.CFG"));
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ProgramErrors(run), "");
        ExpectSameFiles(Outcome(board), Outcome(reference));
    }
}

// One ZEPHR.CFG names one file on every platform: blanks at the end of each
// part of a path are dropped, and Windows takes the bytes 128-255 of a name
// as code page 437, the characters the screen shows for them (elsewhere a
// name keeps its bytes).
TEST(SysopMistakes, ANameIsOneFileOnEveryPlatform) {
    Board reference;
    CopySample(reference);
    ASSERT_EQ(reference.Run().status, 0);
    const struct {
        const char* what;
        std::string line14;
        std::string file;        // as the host names it
        std::string fileOfWine;  // where Windows names it otherwise
    } cases[] = {
        {"a blank after a folder", "WWW \\LASTCALL.JSN", "WWW/LASTCALL.JSN", ""},
        {"blanks after a folder and the name", "WWW  \\LASTCALL.JSN ", "WWW/LASTCALL.JSN", ""},
        {"an accented letter", "CAF\x90.JSN", "CAF\x90.JSN", "CAF\xC3\x89.JSN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (UnderDosBox() && !c.fileOfWine.empty())
            continue;  // the host name DOSBox gives such a byte is its own
        Board board;
        CopySample(board);
        board.MakeDir("WWW");
        SetConfigLine(board, 14, c.line14);
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(ProgramErrors(run), "");
        const std::string file = UnderWine() && !c.fileOfWine.empty() ? c.fileOfWine : c.file;
        EXPECT_EQ(board.Read(file), reference.Read("LASTCALL.JSN"));
        EXPECT_EQ(FileTree(board.Dir()).size(), FileTree(reference.Dir()).size());
    }
}

// A ZEPHR.CFG saved as UTF-16 reads as lines of stray bytes: the run halts
// with 3 before it reads or writes anything else, and says how to save it.
TEST(SysopMistakes, AUtf16ZephrCfgHaltsHavingTouchedNothing) {
    const struct {
        const char* what;
        std::string mark;
        bool bigEnd;
    } cases[] = {{"little-endian", "\xFF\xFE", false}, {"big-endian", "\xFE\xFF", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        CopySample(board);
        std::string config = c.mark;
        for (char byte : board.Read("ZEPHR.CFG"))
            config += c.bigEnd ? std::string(1, '\0') + byte : std::string(1, byte) + '\0';
        board.Write("ZEPHR.CFG", config);
        ExpectHaltOverConfigTouchingNothing(
            board, "ZEPHR.CFG is saved as UTF-16 (\"Unicode\"): save it as plain text");
    }
}

// A name counts whole, as long as the platform takes it (DOS 79 characters,
// the others a whole line): one it would cut, and so name another file,
// halts the run before anything is written, and the line says why.
TEST(SysopMistakes, ANameIsTakenWholeOrTheRunHaltsBeforeWriting) {
    Board reference;
    CopySample(reference);
    ASSERT_EQ(reference.Run().status, 0);
    const int limit = UnderDosBox() ? 79 : 255;
    const std::string board62 = DeepFolders(6) + "BOARDBBS";
    const std::string board240 = DeepFolders(26) + "BOARDB";
    const struct {
        const char* mistake;
        int line;
        std::string value;
        std::string folder;  // the board's BBS folder moved there, when not empty
        int ending;          // the length of the ending a run puts after it, if any
        bool halts;          // elsewhere than on DOS
    } cases[] = {
        {"a bulletin path of 102 characters", 4, DeepFolders(10) + "LASTCALL.BBS", "", 0, false},
        {"a board folder of 62, a callers log of 80", 6, board62, board62, 18, false},
        {"a board folder of 240, a callers log of 258", 6, board240, board240, 18, true},
        {"a JSON path of 300 characters", 14, std::string(296, 'J') + ".JSN", "", 0, true},
        {"a notice path of 256 characters", 12, std::string(256, 'N'), "", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mistake);
        Board board;
        CopySample(board);
        SetConfigLine(board, c.line, c.value);
        if (!c.folder.empty()) {
            fs::create_directories(board.Path(AsHostPath(c.folder)).c_str());
            fs::rename(board.Path("BBS"), board.Path(AsHostPath(c.folder)));
        }
        if (c.line == 4 && !UnderDosBox())
            fs::create_directories(fs::path(board.Path(AsHostPath(c.value))).parent_path());
        const int whole = static_cast<int>(c.value.size());
        if (!c.halts && whole + c.ending <= limit) {
            RunResult run = board.Run();
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(ProgramErrors(run), "");
            const std::string bulletin = c.line == 4 ? AsHostPath(c.value) : "LASTCALL.BBS";
            EXPECT_EQ(board.Read(bulletin), reference.Read("LASTCALL.BBS"));
            EXPECT_EQ(board.Read("LASTCALL.ANS"), reference.Read("LASTCALL.ANS"));
            continue;
        }
        std::string words = "line " + std::to_string(c.line) + " of ZEPHR.CFG (" +
                            (c.line == 4    ? "ASCII bulletin"
                             : c.line == 6  ? "board directory"
                             : c.line == 12 ? "ASCII notice file"
                                            : "JSON file") +
                            ") is " + std::to_string(whole) + " characters long";
        if (c.ending > 0)
            words += ": with \\MWORK\\CALLERS.LOG that is " + std::to_string(whole + c.ending);
        words += ", more than the " + std::to_string(limit) + " a name can have";
        ExpectHaltOverConfigTouchingNothing(board, words);
    }
}

// A run as root leaves TEMP2.ZPH its own; the board's user may not write it
// then, and both the stop and the check say whose it is.
TEST(SysopMistakes, AFileOfAnotherUserIsNamedWithItsOwner) {
    if (UnderRunner() || geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    Board board;
    for (fs::path up = fs::path(board.Dir()).parent_path(); up != up.root_path();
         up = up.parent_path())
        if ((fs::status(up).permissions() & fs::perms::others_exec) == fs::perms::none)
            GTEST_SKIP() << "another user cannot enter " << up;
    CopySample(board);
    ASSERT_EQ(board.Run().status, 0);
    for (const auto& entry : fs::recursive_directory_iterator(board.Dir()))
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    chmod(board.Dir().c_str(), 0777);
    chmod(board.Path("TEMP2.ZPH").c_str(), 0644);
    RunHooks asNobody;
    asNobody.inChild = [] {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    };
    const std::string said = InFolder(board, "TEMP2.ZPH") +
                             ": access denied, it belongs to root (a run as root made it?)";
    RunResult run = board.RunWith(asNobody);
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.errors.rfind("zephr: " + said + " (Runtime error 005 at ", 0), 0u) << run.errors;
    run = board.RunWithArguments({"--check"}, asNobody);
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.output.find("work file " + said + "\n"), std::string::npos) << run.output;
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
    RunResult run;
    {
        CommonLockHolder held(board.Path("ZEPHR.CFG"));
        ASSERT_TRUE(held.Held());
        run = board.RunWithArguments({"--check"});
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ProgramErrors(run), "");
    std::istringstream lines(run.output);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_NE(line.find(": ok"), std::string::npos) << line;
    }
    // config, line 3, switches, log, the next run, the lock, 3 work files, 4 written
    EXPECT_EQ(count, 25) << run.output;
    // files, user file, DISPLAY, 8 templates, line 13, line 14
    EXPECT_NE(run.output.find("callers log " + InFolder(board, "BBS\\MWORK\\CALLERS.LOG") +
                              ": ok, CR LF line ends, 37 calls"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("template for bad password " + InFolder(board, "ZEPHRPWD.ANS") +
                              ": ok, CR LF line ends"),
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
        {"15 calls, one of them the excluded caller's",
         [](const Board& b) {
             std::string log;
             for (int i = 0; i < 14; ++i)
                 log += LoggedCall("CALLER " + std::to_string(i), "10:00", "10:30");
             b.Write(kLog, log + LoggedCall("SYSOP", "11:00", "11:30"));
         },
         0,
         "callers log BBS\\MWORK\\CALLERS.LOG|: ok, CR LF line ends, 15 calls, 14 after SYSOP is "
         "left out: no notice until 15 remain"},
        {"lines 4 and 5 naming one file",
         [](const Board& b) { SetConfigLine(b, 5, "lastcall.bbs "); }, 0,
         "lines 4 and 5 of ZEPHR.CFG name one file, lastcall.bbs : the ASCII bulletin and the ANSI "
         "bulletin are written into it"},
        {"the JSON file and a notice file naming one file",
         [](const Board& b) { SetConfigLine(b, 11, "LASTCALL.JSN"); }, 0,
         "lines 11 and 14 of ZEPHR.CFG name one file, LASTCALL.JSN: the ANSI notice file and the "
         "JSON file are written into it"},
        {"line 14 set to no JSON name", [](const Board& b) { SetConfigLine(b, 14, "LASTCALL.JS"); },
         0,
         "line 14 (the JSON file) LASTCALL.JS: no name ending in .JSN or .JSON; the file is off"},
        {"the JSON name on line 13 of a 12-line file",
         [](const Board& b) {
             std::string config = b.Read("ZEPHR.CFG");
             b.Write("ZEPHR.CFG", Replaced(config, "N\r\nLASTCALL.JSN\r\n", "LASTCALL.JSN\r\n"));
         },
         0,
         "line 13 (each call reported once) LASTCALL.JSN: a name, where Y or N belongs (the JSON "
         "file is named on line 14)"},
        {"the templates saved with LF line ends", SaveTemplatesWithLfEnds, 0,
         "template for upload ZEPHRUPL.BBS|: ok, LF line ends"},
        {"ZEPHR.CFG saved as UTF-16",
         [](const Board& b) {
             std::string config = "\xFF\xFE";
             for (char byte : b.Read("ZEPHR.CFG")) config += std::string(1, byte) + '\0';
             b.Write("ZEPHR.CFG", config);
         },
         3, "ZEPHR.CFG|: saved as UTF-16 (\"Unicode\"): save it as plain text"},
        {"line 1 in UTF-8 without a byte-order mark",
         [](const Board& b) { SetConfigLine(b, 1, "Z\xC3\xBCrich Caf\xC3\xA9 BBS"); }, 0,
         "line 1 (board name) Z\xC3\xBCrich Caf\xC3\xA9 BBS: looks like UTF-8: save as code page "
         "437 or with a byte-order mark"},
        {"line 2 in UTF-8 with a byte-order mark, a character without a glyph",
         [](const Board& b) {
             SetConfigLine(b, 2, "S\xC3\xB8REN \xE2\x82\xAC \xE2\x82\xAC");
             b.Write("ZEPHR.CFG", "\xEF\xBB\xBF" + b.Read("ZEPHR.CFG"));
         },
         0,
         "line 2 (excluded name) S\xC3\xB8REN \xE2\x82\xAC \xE2\x82\xAC: code page 437 has "
         "no glyph for \xC3\xB8 \xE2\x82\xAC, written as ?"},
        {"a notice path longer than a name can be",
         [](const Board& b) { SetConfigLine(b, 12, std::string(256, 'N')); }, 3,
         "line 12 of ZEPHR.CFG (ASCII notice file) is 256 characters long, more than the 255 a "
         "name can have"},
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

// Whole runs with words on the command line: the usage and the version on
// standard output, a misuse on standard error, a run in the directory of
// -C. Only a run with no argument, or with -C, touches a file of the board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/sysop_lines.h"
#include "tests/support/board.h"

namespace zephr::test {
namespace {

// Skip reason for the tests that drive the getopt-style options, which do not apply under DOSBox;
// the DOS build's own words have their test in DosAnswersSlashQuestionAndIgnoresOtherWords.
constexpr const char* kNoCommandLine = "the DOS build reads only /?";

// Every board that gets a log in these tests gets this one, so the file trees that two boards end
// with can be compared byte for byte.
const std::string kLog =
    LoggedCall("JOHN SMITH", "08:02", "08:31") + LoggedCall("ANN LEE", "11:01", "11:12");

// Shared by Help, which begins with it, and by the misuse tests, which expect it after the
// complaint. Only the -h row depends on the platform.
std::string Usage() {
    return Lines({
        "Usage: zephr [-C DIR] [--check] [--full]",
        "Rebuilds the last-callers bulletins of the board whose ZEPHR.CFG is in the",
        "current directory, and reports on its most recent caller.",
        "  -C DIR      run in DIR instead of the current directory",
        "  --check     check what a run needs, one line each; nothing is written",
        "  --full      read the whole callers log, not only what came since the last run",
        UnderWine() ? "  -h, --help  show this text (/? as well)" : "  -h, --help  show this text",
        "  --version   show the version",
    });
}

// --help: the usage, then the settings and the statuses a sysop looks up.
std::string Help() {
    // Rows are collected in the order they are printed, so each block appended below must keep its
    // place. The Environment block is left out under wine.
    std::vector<std::string> rest;
    if (!UnderWine())
        rest = {"", "Environment:",
                "  ZEPHR_DRIVE_A to ZEPHR_DRIVE_Z  the folder that a drive letter in ZEPHR.CFG",
                "                                  stands for (ZEPHR_DRIVE_C=/srv/bbs: C:\\BBS)"};
    // Where no comma stands between two literals they join into one row: "the DOS " and "error
    // code" are a single line of output. A comma added there would split the row in two.
    for (const char* line : {"", "Exit status:", "  0    done",
                             "  3    ZEPHR.CFG not found, or a file in a missing directory",
                             "  4    the callers log not found, or too many open files",
                             "  2, 5, 6, 101, 106, 150-162  a file operation failed: the DOS "
                             "error code",
                             "  5    also: another run kept its turn for two minutes; nothing was "
                             "written",
                             "  64   the command line was not understood"})
        rest.push_back(line);
    // Only the ways of breaking off and the place of the manual differ here; the status, 255, is
    // the same on both sides.
    if (UnderWine()) {
        rest.push_back("  255  broken off: Ctrl-C or Ctrl-Break");
        rest.push_back("");
        rest.push_back("Everything else: see zephr(1), in zephr.txt beside zephr.exe.");
    } else {
        rest.push_back("  255  broken off: Ctrl-C, SIGTERM, SIGHUP or SIGQUIT");
        rest.push_back("");
        rest.push_back("Everything else: see zephr(1) (man zephr).");
    }
    return Usage() + Lines(rest);
}

// The cases also pin precedence. Help is given although -C names a directory the test never made,
// with the letters bundled as -hC too, and --version wins over an unknown word that follows it.
// The opposite order, an unknown word before --help, is a misuse and is tested below.
TEST(CommandLineRun, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"--help"}, Help()},
        {{"-h"}, Help()},
        {{"-C", "NOWHERE", "--help"}, Help()},
        {{"-hC", "NOWHERE"}, Help()},
        {{"--version"}, Lines({"zephr " ZEPHR_VERSION})},
        {{"--version", "--bogus"}, Lines({"zephr " ZEPHR_VERSION})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        Board board;
        board.Standard(kLog);
        // Taken after Standard has laid out the board and before the run, so any difference
        // afterwards is the run's doing.
        const auto before = FileTree(board.Dir(), true);
        RunResult run = board.RunWithArguments(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(ProgramErrors(run), "");
        EXPECT_EQ(FileTree(board.Dir(), true), before);
    }
}

// An answer that cannot be written is no answer: a full disk under standard
// output ends with 101 and says so on standard error.
TEST(CommandLineRun, AnAnswerThatCannotBeWrittenEndsWith101) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        Board board;
        board.Standard(kLog);
        const auto before = FileTree(board.Dir(), true);
        RunHooks hooks;
        // Every write to /dev/full fails with "no space left on device", and dup2 puts it in the
        // place of standard output. If that cannot be set up, the child leaves with 121, which
        // cannot be mistaken for the 101 expected of the program.
        hooks.inChild = [] {
            int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, 1) < 0) _exit(121);
        };
        RunResult run = board.RunWithArguments({option}, hooks);
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(ProgramErrors(run), Lines({"zephr: cannot write to standard output: disk full"}));
        EXPECT_EQ(FileTree(board.Dir(), true), before);
    }
}

// "/?" is Windows' way of asking; elsewhere it is a word like any other.
TEST(CommandLineRun, SlashQuestionAsksForTheUsageOnWindowsOnly) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    Board board;
    board.Standard(kLog);
    const auto before = FileTree(board.Dir(), true);
    RunResult run = board.RunWithArguments({"/?"});
    // Where "/?" is understood it gives the whole help with status 0; elsewhere it gives the
    // complaint followed by the short usage, on standard error and with status 64.
    if (UnderWine()) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, Help());
        EXPECT_EQ(ProgramErrors(run), "");
    } else {
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ProgramErrors(run), Lines({"zephr: unknown argument: /?"}) + Usage());
    }
    EXPECT_EQ(FileTree(board.Dir(), true), before);
}

// What each case pins: the first unknown word decides, even with --help after it; a bare word is
// refused like an unknown option; -C needs a value and may be given once, even if both name the
// same directory; after "--" nothing is an option, so --help is an unknown argument there.
TEST(CommandLineRun, AMisuseEndsWith64AndTheUsageOnStandardError) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    struct Case {
        std::vector<std::string> arguments;
        std::string complaint;
    } cases[] = {
        {{"--bogus"}, "zephr: unknown argument: --bogus"},
        {{"-x", "--help"}, "zephr: unknown argument: -x"},
        {{"board"}, "zephr: unknown argument: board"},
        {{"-C"}, "zephr: -C wants a directory"},
        {{"-C", ".", "-C", "."}, "zephr: -C given twice"},
        {{"--", "--help"}, "zephr: unknown argument: --help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complaint);
        Board board;
        board.Standard(kLog);
        const auto before = FileTree(board.Dir(), true);
        RunResult run = board.RunWithArguments(c.arguments);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.output, "");
        // The complaint comes first and the usage follows it. Standard output must stay empty, so
        // that a misuse never passes for an answer.
        EXPECT_EQ(ProgramErrors(run), Lines({c.complaint}) + Usage());
        EXPECT_EQ(FileTree(board.Dir(), true), before);
    }
}

// The DOS build's one option: "/?" answers before anything is touched, with
// DOS's line ends; any other word is left alone and the run goes on.
TEST(CommandLineRun, DosAnswersSlashQuestionAndIgnoresOtherWords) {
    if (!UnderDosBox()) GTEST_SKIP() << "the DOS build's own command line";
    const std::string usage =
        "ZEPHR " ZEPHR_VERSION
        " rebuilds the last-callers bulletins of the board whose ZEPHR.CFG\r\n"
        "is in the current directory, and reports on its most recent caller.\r\n"
        "\r\n"
        "  ZEPHR        the run, in the directory of ZEPHR.CFG and the templates\r\n"
        "  ZEPHR /F     the same, reading the whole callers log, not only what came\r\n"
        "               since the last run\r\n"
        "  ZEPHR /?     this text; no file is touched\r\n"
        "\r\n"
        "ERRORLEVEL 0 done, 8 too little free memory, 255 broken off by Ctrl-Break;\r\n"
        "any other: a file operation failed, with the DOS error code. See ZEPHR.DOC.\r\n";
    // The question counts when it is the first word, whatever follows. In the second loop "/?X" is
    // another word and "X /?" has the question too late, so both lead to a normal run.
    for (const char* word : {"/?", "/? /X"}) {
        SCOPED_TRACE(word);
        Board board;
        board.Standard(kLog);
        const auto before = FileTree(board.Dir(), true);
        RunResult run = board.RunWithArguments({word});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, usage);
        EXPECT_EQ(FileTree(board.Dir(), true), before);
    }
    // Status 0 and no output would also fit a program that did nothing. Comparing with the tree
    // left by a run without words shows that the whole run took place.
    Board reference;
    reference.Standard(kLog);
    ASSERT_EQ(reference.Run().status, 0);
    for (const char* word : {"/?X", "/H", "--help", "-C", "X /?"}) {
        SCOPED_TRACE(word);
        Board board;
        board.Standard(kLog);
        RunResult run = board.RunWithArguments({word});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(FileTree(board.Dir(), true), FileTree(reference.Dir(), true));
    }
}

// Started elsewhere, with the board's directory after -C, the run is the
// run started in that directory, byte for byte; where it started nothing
// is written.
TEST(CommandLineRun, MinusCRunsInThatDirectory) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    Board reference;
    reference.Standard(kLog);
    RunResult plain = reference.Run();
    ASSERT_EQ(plain.status, 0) << plain.output;

    // Each way getopt takes it: the directory apart or attached, "--" after.
    const std::vector<std::vector<std::string>> forms = {
        {"-C", "DIR"}, {"-CDIR"}, {"-C", "DIR", "--"}};
    for (const auto& form : forms) {
        // One board holds the files and the other is the empty directory the run starts in, so a
        // file written to the wrong place shows up in one of the two trees.
        Board board, elsewhere;
        board.Standard(kLog);
        std::vector<std::string> arguments;
        for (std::string word : form) {
            // DIR is a placeholder for the board's path: in "-CDIR" it is found at 2 and replaced,
            // leaving "-C" with the path attached, while "-C" and "--" pass unchanged. The loop
            // variable is a copy, so the forms themselves stay as written.
            if (auto at = word.find("DIR"); at != std::string::npos)
                word.replace(at, 3, Native(board.Dir()));
            arguments.push_back(word);
        }
        SCOPED_TRACE(arguments[0]);
        RunHooks hooks;
        const std::string start = elsewhere.Dir();
        // The lambda holds a reference to start, which therefore has to live until
        // RunWithArguments returns.
        hooks.inChild = [&start] {
            if (chdir(start.c_str()) != 0) _exit(121);
        };
        RunResult run = board.RunWithArguments(arguments, hooks);
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ProgramErrors(run), "");
        EXPECT_EQ(FileTree(board.Dir(), true), FileTree(reference.Dir(), true));
        EXPECT_TRUE(FileTree(elsewhere.Dir(), true).empty());
    }
}

// A directory that is missing and a name that is a plain file both end with 3, path not found; one
// without permission ends with 5, access denied.
TEST(CommandLineRun, ADirectoryThatCannotBeEnteredStopsWithItsCode) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    Board elsewhere;
    elsewhere.Write("FILE", "not a directory\r\n");
    elsewhere.MakeDir("LOCKED");
    // With mode 0 the directory lacks the execute bit that chdir needs. Root is not held back by
    // it, which is why that case is passed over for root.
    chmod(elsewhere.Path("LOCKED").c_str(), 0);
    struct Case {
        std::string directory;
        int status;
        const char* words;
        bool asRootToo;
    } cases[] = {
        {Native(elsewhere.Path("MISSING")), 3, "path not found", true},
        {Native(elsewhere.Path("MISSING/DEEPER")), 3, "path not found", true},
        {Native(elsewhere.Path("FILE")), 3, "path not found", true},
        {Native(elsewhere.Path("LOCKED")), 5, "access denied", false},  // root enters it
    };
    // Taken once, after FILE and LOCKED are in place. One tree serves all cases because none of
    // them may change it.
    const auto before = FileTree(elsewhere.Dir(), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        if (!c.asRootToo && geteuid() == 0) continue;
        RunHooks hooks;
        const std::string start = elsewhere.Dir();
        hooks.inChild = [&start] {
            if (chdir(start.c_str()) != 0) _exit(121);
        };
        RunResult run = elsewhere.RunWithArguments({"-C", c.directory}, hooks);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, "");
        // The status alone would not be enough, since 3 also stands for a missing ZEPHR.CFG. The
        // message shows that the run stopped at the change of directory, and it repeats the path
        // as it was given.
        EXPECT_EQ(ProgramErrors(run),
                  Lines({"zephr: cannot change to " + c.directory + ": " + c.words}));
        EXPECT_EQ(FileTree(elsewhere.Dir(), true), before);
    }
}

}  // namespace
}  // namespace zephr::test

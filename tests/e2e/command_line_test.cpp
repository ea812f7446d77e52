// Whole runs with words on the command line: the usage and the version on
// standard output, a misuse on standard error, a run in the directory of
// -C. Only a run with no argument, or with -C, touches a file of the board.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/sysop_lines.h"
#include "tests/support/board.h"

namespace zephr::test {
namespace {

constexpr const char* kNoCommandLine =
    "the DOS build reads no command line, and DOSBox is given none";

const std::string kLog =
    LoggedCall("JOHN SMITH", "08:02", "08:31") + LoggedCall("ANN LEE", "11:01", "11:12");

std::string Usage() {
    return Lines({
        "Usage: zephr [-C DIR] [--check]",
        "Rebuilds the last-callers bulletins of the board whose ZEPHR.CFG is in the",
        "current directory, and reports on its most recent caller.",
        "  -C DIR      run in DIR instead of the current directory",
        "  --check     check what a run needs, one line each; nothing is written",
        UnderWine() ? "  -h, --help  show this text (/? as well)" : "  -h, --help  show this text",
        "  --version   show the version",
    });
}

TEST(CommandLineRun, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"--help"}, Usage()},
        {{"-h"}, Usage()},
        {{"-C", "NOWHERE", "--help"}, Usage()},
        {{"--version"}, Lines({"zephr " ZEPHR_VERSION})},
        {{"--version", "--bogus"}, Lines({"zephr " ZEPHR_VERSION})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        Board board;
        board.Standard(kLog);
        const auto before = FileTree(board.Dir(), true);
        RunResult run = board.RunWithArguments(c.arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, c.output);
        EXPECT_EQ(ProgramErrors(run), "");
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
    if (UnderWine()) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, Usage());
        EXPECT_EQ(ProgramErrors(run), "");
    } else {
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ProgramErrors(run), Lines({"zephr: unknown argument: /?"}) + Usage());
    }
    EXPECT_EQ(FileTree(board.Dir(), true), before);
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complaint);
        Board board;
        board.Standard(kLog);
        const auto before = FileTree(board.Dir(), true);
        RunResult run = board.RunWithArguments(c.arguments);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(ProgramErrors(run), Lines({c.complaint}) + Usage());
        EXPECT_EQ(FileTree(board.Dir(), true), before);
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

    Board board, elsewhere;
    board.Standard(kLog);
    RunHooks hooks;
    const std::string start = elsewhere.Dir();
    hooks.inChild = [&start] {
        if (chdir(start.c_str()) != 0) _exit(121);
    };
    RunResult run = board.RunWithArguments({"-C", Native(board.Dir())}, hooks);
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ProgramErrors(run), "");
    EXPECT_EQ(FileTree(board.Dir(), true), FileTree(reference.Dir(), true));
    EXPECT_TRUE(FileTree(elsewhere.Dir(), true).empty());
}

TEST(CommandLineRun, ADirectoryThatCannotBeEnteredStopsWithItsCode) {
    if (UnderDosBox()) GTEST_SKIP() << kNoCommandLine;
    Board elsewhere;
    elsewhere.Write("FILE", "not a directory\r\n");
    elsewhere.MakeDir("LOCKED");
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
        EXPECT_EQ(ProgramErrors(run),
                  Lines({"zephr: cannot change to " + c.directory + ": " + c.words}));
        EXPECT_EQ(FileTree(elsewhere.Dir(), true), before);
    }
}

}  // namespace
}  // namespace zephr::test

// The user break, in a child process: a noted Ctrl-C is acted on after the
// next console write with "^C" and a line end, and the run ends with 255.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/progress.h"
#include "core/text_handle.h"
#include "platform/process.h"
#include "tests/support/in_board.h"

namespace zephr::test {
namespace {

struct Ended {
    int status = -1;
    std::string screen;  // the dump of the console model at the end
};

// Runs body in a child that has started like the program; body must end the process.
Ended RunStarted(const Board& board, const std::function<void()>& body) {
    const std::string dump = board.Path("screen.dump");
    pid_t child = fork();
    if (child == 0) {
        setenv("ZEPHR_SCREEN_DUMP", dump.c_str(), 1);
        platform::StartProcess();
        OpenConsole();
        body();
        _exit(120);  // not reached when the break is acted on
    }
    int status = 0;
    waitpid(child, &status, 0);
    Ended ended;
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended.screen = ReadFileBytes(dump);
    return ended;
}

TEST(UserBreak, IsActedOnAfterTheNextConsoleWrite) {
    Board board;
    Ended ended = RunStarted(board, [] {
        ConsoleWrite("AB");
        raise(SIGINT);
        ConsoleWrite("CD");
    });
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(ScreenRow(ended.screen, 1), "ABCD^C" + std::string(74, ' '));
    EXPECT_EQ(ScreenHead(ended.screen), "cursor 1 2 colours 7 0");
}

TEST(UserBreak, ComesAfterTheWholeStatusLine) {
    Board board;
    Ended ended = RunStarted(board, [] {
        MoveCursor(5, 9);
        raise(SIGINT);
        StatusLine("Reading configuration");
    });
    EXPECT_EQ(ended.status, 255);
    // The status text ends at column 6 of row 4 and its line end takes
    // the cursor to row 5, where the break shows.
    EXPECT_EQ(ScreenRow(ended.screen, 3).substr(34),
              "-=- Reading configuration -=-" + std::string(17, ' '));
    EXPECT_EQ(ScreenRow(ended.screen, 5).substr(0, 3), "^C ");
}

TEST(UserBreak, HandsWrittenBytesToTheFiles) {
    Board board;
    const std::string name = board.Path("OUT.TXT");
    Ended ended = RunStarted(board, [&] {
        auto out = std::make_unique<TextHandle>();  // the buffer is large
        BindFile(*out, Text(name));
        if (CreateText(*out).Failed() || WriteText(*out, "kept").Failed()) _exit(121);
        raise(SIGINT);
        ConsoleWriteChar('x');
    });
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(ReadFileBytes(name), "kept");
}

}  // namespace
}  // namespace zephr::test

// The stop: message, exit status, and the written bytes that must survive it.
#include "core/stop.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text_handle.h"
#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Handle;
using test::RunInChild;

// The message names the function and line of the call below.
constexpr int kStopLine = __LINE__ + 2;
void StopHere(int code) {
    StopOnIoError(code);
}

std::string MessageFor(const char* digits) {
    return std::string("Runtime error ") + digits + " at StopHere:" + std::to_string(kStopLine) +
           ".\r\n";
}

TEST(StopOnIoError, EndsWithTheCodeAndItsMessage) {
    struct Case {
        int code;
        const char* digits;
    } cases[] = {{2, "002"}, {3, "003"}, {5, "005"}, {101, "101"}, {106, "106"}, {162, "162"}};
    for (const Case& c : cases) {
        test::ChildResult run = RunInChild([&] { return StopHere(c.code), 0; });
        EXPECT_EQ(run.status, c.code);
        EXPECT_EQ(run.output, MessageFor(c.digits));
    }
}

TEST(StopOnIoError, SuccessGoesOn) {
    test::ChildResult run = RunInChild([] { return StopHere(0), 77; });
    EXPECT_EQ(run.status, 77);
    EXPECT_EQ(run.output, "");
}

class StopMend : public test::ScratchDirTest {};

TEST_F(StopMend, WrittenBytesReachTheFilesBeforeTheMessage) {
    board.Write("OLD.TXT", "old\x1a");
    board.Write("IN.TXT", "input\r\n");
    test::ChildResult run = RunInChild([] {
        static Handle created("NEW.TXT"), appended("OLD.TXT"), reading("IN.TXT"),
            closed("DONE.TXT"), screen("");
        if (CreateText(*created).Failed() || WriteText(*created, "created").Failed()) return 1;
        if (AppendText(*appended).Failed() || WriteTextLine(*appended, "appended").Failed())
            return 1;
        if (OpenTextRead(*reading).Failed()) return 1;
        if (CreateText(*closed).Failed() || WriteText(*closed, "done").Failed()) return 1;
        if (CloseText(*closed).Failed()) return 1;
        if (CreateText(*screen).Failed() || WriteText(*screen, "shown ").Failed()) return 1;
        StopHere(2);
        return 0;
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "shown " + MessageFor("002"));
    EXPECT_EQ(board.Read("NEW.TXT"), "created");
    EXPECT_EQ(board.Read("OLD.TXT"), "oldappended\r\n");
    EXPECT_EQ(board.Read("DONE.TXT"), "done");
    EXPECT_EQ(board.Read("IN.TXT"), "input\r\n");
}

TEST_F(StopMend, AFailingFlushAtTheStopIsIgnored) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    test::ChildResult run = RunInChild([] {
        static Handle full("/dev/full"), kept("KEPT.TXT");
        if (CreateText(*kept).Failed() || WriteText(*kept, "kept").Failed()) return 1;
        if (CreateText(*full).Failed()) return 1;
        StopHere(WriteText(*full, "lost").Code());
        return 0;
    });
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.output, MessageFor("101"));
    EXPECT_EQ(board.Read("KEPT.TXT"), "kept");
}

}  // namespace
}  // namespace zephr

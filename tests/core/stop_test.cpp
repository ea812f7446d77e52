// The stop: message, exit status, and the written bytes that must survive it.
#include "core/stop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_handle.h"
#include "tests/core/scratch.h"

namespace zephr {
namespace {

using test::Handle;
using test::RunInChild;
using test::Text;

// The message names the function and line of the call below.
constexpr int kStopLine = __LINE__ + 2;
void StopHere(FileStatus status) {
    StopOnIoError(status);
}
void StopHere(int code) {
    StopHere(FileStatus(code));
}
constexpr CallSite kStopSite{"StopHere", kStopLine};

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

// What is given to FlushAtStop runs before the message, each flush once
// however often it was given.
TEST(FlushAtStop, EachFlushRunsOnceBeforeTheMessage) {
    test::ChildResult run = RunInChild([] {
        auto first = [] { (void)!write(1, "first ", 6); };
        auto second = [] { (void)!write(1, "second ", 7); };
        FlushAtStop(first);
        FlushAtStop(second);
        FlushAtStop(first);
        StopHere(2);
        return 0;
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "first second " + MessageFor("002"));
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
        StopHere(WriteText(*full, "lost"));
        return 0;
    });
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.output, MessageFor("101"));
    EXPECT_EQ(board.Read("KEPT.TXT"), "kept");
}

// A stop hands over the bytes of as many open handles as the table holds;
// one more open at once is a trap, never a handle whose bytes a stop loses.
// The names and texts are put together by Numbered: g++ 12 warns wrongly of
// an overlap in "literal" + std::to_string(i) when it optimises.
std::string Numbered(const char* before, int i, const char* after = "") {
    std::string text(before);
    text.append(std::to_string(i)).append(after);
    return text;
}

TEST_F(StopMend, EveryHandleTheTableHoldsIsMendedAndOneMoreIsATrap) {
    auto openMany = [](int count) {
        static std::vector<Handle> handles;
        for (int i = 0; i < count; ++i) {
            handles.emplace_back(Numbered("H", i, ".TXT"));
            if (CreateText(*handles.back()).Failed()) return 1;
            if (WriteText(*handles.back(), Text(Numbered("kept ", i))).Failed()) return 1;
        }
        StopHere(2);
        return 0;
    };
    test::ChildResult run = RunInChild([&] { return openMany(kMaxOpenTextHandles); });
    EXPECT_EQ(run.status, 2);
    for (int i = 0; i < kMaxOpenTextHandles; ++i)
        EXPECT_EQ(board.Read(Numbered("H", i, ".TXT")), Numbered("kept ", i));
    run = RunInChild([&] { return openMany(kMaxOpenTextHandles + 1); });
    EXPECT_GT(run.status, 128) << "the handle beyond the table ends the process by a signal";
    EXPECT_EQ(run.output, "");
}

// A relative name is given with the folder it was taken in.
std::string LineFor(const std::string& file, const std::string& words, const char* digits,
                    const std::string& folder = "") {
    const std::string tried = folder.empty() ? file : file + " (in " + folder + ")";
    return "zephr: " + tried + ": " + words + " (Runtime error " + digits +
           " at StopHere:" + std::to_string(kStopLine) + ")\n";
}

TEST(CodeWords, EachCodeHasItsWords) {
    struct Case {
        int code;
        const char* words;
    } cases[] = {
        {2, "file not found"},
        {3, "path not found"},
        {4, "too many open files"},
        {5, "access denied"},
        {6, "invalid handle"},
        {15, "drive not mapped"},
        {101, "disk full"},
        {103, "file not open"},
        {104, "file not open for reading"},
        {105, "file not open for writing"},
        {106, "invalid number on line 3"},
        {150, "write-protected"},
        {151, "device error"},
        {152, "drive not ready"},
        {153, "device error"},
        {161, "device error"},
        {162, "general failure"},
        {255, "user break"},
        {1, "failed"},
        {80, "failed"},
        {149, "failed"},
        {163, "failed"},
    };
    for (const Case& c : cases) EXPECT_STREQ(CodeWords(c.code), c.words) << c.code;
}

// The line on standard error names the file the failing operation was on,
// by the name the file system was given, then the code in words.
class StopLine : public test::ScratchDirTest {};

TEST_F(StopLine, NamesTheFileOfTheFailingOperation) {
    board.MakeDir("DIR");
    const std::string longName = "DIR\\" + std::string(80, 'N');
    struct Case {
        std::string name;
        FileStatus (*operation)(TextHandle&);
        const char* digits;
        std::string shown, words;
    } cases[] = {
        {"MISSING.TXT", [](TextHandle& f) { return OpenTextRead(f); }, "002", "MISSING.TXT",
         "file not found"},
        {"NODIR\\NEW.TXT", [](TextHandle& f) { return CreateText(f); }, "003", "NODIR\\NEW.TXT",
         "path not found"},
        {"DIR", [](TextHandle& f) { return AppendText(f); }, "005", "DIR", "access denied"},
        // The name the file system was given, whole; a control byte shows as '?'.
        {longName, [](TextHandle& f) { return OpenTextRead(f); }, "002",
         longName.substr(0, kNameLimit), "file not found"},
        {"BAD\rNAME.TXT", [](TextHandle& f) { return OpenTextRead(f); }, "002", "BAD?NAME.TXT",
         "file not found"},
        // A handle never opened: the mode guard names it too.
        {"CLOSED.TXT", [](TextHandle& f) { return CloseText(f); }, "103", "CLOSED.TXT",
         "file not open"},
        {"",
         [](TextHandle& f) {
             uint8_t byte = 0;
             return ReadTextChar(f, byte);
         },
         "104", "standard output", "file not open for reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChildResult run = RunInChild([&] {
            static Handle f(c.name);
            StopHere(c.operation(*f));
            return 0;
        });
        EXPECT_EQ(run.status, std::stoi(c.digits));
        EXPECT_EQ(run.output, MessageFor(c.digits));
        const bool relative = c.shown != "standard output";
        EXPECT_EQ(run.errors, LineFor(c.shown, c.words, c.digits, relative ? board.Dir() : ""));
    }
}

// The name travels with the status: operations on other files between the
// failure and its stop do not change the file the line names.
TEST_F(StopLine, NamesTheFileOfTheStatusNotOfTheLastOperation) {
    board.Write("THERE.TXT", "there\r\n");
    test::ChildResult run = RunInChild([] {
        static Handle missing("MISSING.TXT"), there("THERE.TXT");
        const FileStatus failed = OpenTextRead(*missing);
        if (OpenTextRead(*there).Failed() || CloseText(*there).Failed()) return 1;
        StopHere(failed);
        return 0;
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, LineFor("MISSING.TXT", "file not found", "002", board.Dir()));
}

TEST_F(StopLine, ACauseInWordsTakesThePlaceOfTheCodes) {
    test::ChildResult run = RunInChild([] {
        StopForCause(kAccessDenied, "ZEPHR.CFG", "held by another run", kStopSite);
        return 0;
    });
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.output, MessageFor("005"));
    EXPECT_EQ(run.errors, LineFor("ZEPHR.CFG", "held by another run", "005", board.Dir()));
}

// A drive with no folder behind it stops as a path not found, and the line
// says which setting to make.
TEST_F(StopLine, ADriveWithoutAFolderSaysWhichSettingToMake) {
    struct Case {
        const char* name;
        char letter;
    } cases[] = {{"C:\\BBS\\MWORK\\CALLERS.LOG", 'C'}, {"q:notes.ans", 'Q'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChildResult run = RunInChild([&] {
            StopHere(FileStatus(kInvalidDrive, ShortText(c.name)));
            return 0;
        });
        const std::string letter(1, c.letter);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.output, MessageFor("003"));
        EXPECT_EQ(run.errors, LineFor(c.name,
                                      "drive " + letter + ": is not mapped; set ZEPHR_DRIVE_" +
                                          letter + " to the folder that holds it",
                                      "003"));
    }
}

TEST(StopForBreak, SaysSoInOneLine) {
    test::ChildResult run = RunInChild([] {
        StopForBreak();  // a break is nobody's file
        return 0;
    });
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "zephr: stopped by a user break\n");
}

}  // namespace
}  // namespace zephr

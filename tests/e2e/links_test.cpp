// Symbolic links planted where the run writes, turning its writes onto
// files outside the board: the work files follow none, the bulletins,
// notices and personal files only those of the run's own user or root, and
// no file is created at the end of one. A refused link stops the run with 5
// and a line naming it; every file outside the board stays as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/sysop_lines.h"
#include "tests/notice/blocks.h"
#include "tests/support/board.h"

namespace zephr::test {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody

// A folder outside the board with a file the run must never touch.
struct Outside {
    Board folder;
    Outside() { folder.Write("victim.txt", "not the board's\r\n"); }
    std::string Existing() const { return folder.Path("victim.txt"); }
    std::string Missing() const { return folder.Path("made.txt"); }
};

// The name as the run tries it, in its stop line.
std::string AsTried(std::string relative) {
    for (char& c : relative)
        if (c == '/') c = '\\';
    return relative;
}

bool IsLink(const Board& board, const std::string& relative) {
    struct stat info;
    return lstat(board.Path(relative).c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Plants relative as a link to target, owned by owner.
void Plant(const Board& board, const std::string& relative, const std::string& target,
           uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), board.Path(relative).c_str()), 0) << relative;
    ASSERT_EQ(lchown(board.Path(relative).c_str(), owner, owner), 0) << relative;
}

void ExpectRefused(const Board& board, const Outside& outside, const std::string& relative,
                   const Files& before) {
    SCOPED_TRACE(relative);
    RunResult run = board.Run();
    EXPECT_EQ(run.status, 5) << run.output;
    const std::string site = StopSite(run);
    EXPECT_EQ(site.rfind("Runtime error 005 at ", 0), 0u) << site;
    EXPECT_EQ(ProgramErrors(run),
              Lines({"zephr: " + Tried(board, AsTried(relative)) +
                     ": a symbolic link the run may not follow (" + site + ")"}));
    ExpectSameFiles(FileTree(outside.folder.Dir()), before);
    EXPECT_TRUE(IsLink(board, relative));
}

struct Planted {
    const char* name;
    bool dangling;
};

// The work files follow no link at all, the run's own user's neither.
TEST(Links, TheWorkFilesAreNeverOpenedThroughALink) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX links";
    const Planted cases[] = {{"TEMP1.ZPH", false}, {"TEMP1.ZPH", true},     {"TEMP2.ZPH", false},
                             {"TEMP2.ZPH", true},  {"ZEPHRLST.ZPH", false}, {"ZEPHRLST.ZPH", true}};
    for (const Planted& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.dangling ? " dangling" : ""));
        Outside outside;
        const Files before = FileTree(outside.folder.Dir());
        Board board;
        DroppedCarrierBoard(board);
        Plant(board, c.name, c.dangling ? outside.Missing() : outside.Existing(), geteuid());
        ExpectRefused(board, outside, c.name, before);
    }
}

// A link found in another case, as a board copied from DOS may hold its
// names, is judged the same; the stop names the file as configured.
TEST(Links, ALinkFoundInAnotherCaseIsJudgedTheSame) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX links";
    for (const char* planted : {"temp2.zph", "Last.Ans"}) {
        SCOPED_TRACE(planted);
        Outside outside;
        const Files before = FileTree(outside.folder.Dir());
        Board board;
        DroppedCarrierBoard(board);
        Plant(board, planted, outside.Missing(), geteuid());
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 5) << run.output;
        const std::string configured =
            std::string(planted) == "temp2.zph" ? "TEMP2.ZPH" : "LAST.ANS";
        EXPECT_EQ(ProgramErrors(run),
                  Lines({"zephr: " + Tried(board, configured) +
                         ": a symbolic link the run may not follow (" + StopSite(run) + ")"}));
        ExpectSameFiles(FileTree(outside.folder.Dir()), before);
    }
}

const Planted kShownFiles[] = {
    {"LAST.BBS", false},         {"LAST.ANS", true},           {"NOTICE.ANS", false},
    {"NOTICE.BBS", true},        {"BBS/DISPLAY/3.ANS", false}, {"BBS/DISPLAY/3.BBS", true},
    {"BBS/DISPLAY/3.ANS", true}, {"NOTICE.BBS", false},        {"LAST.ANS", false},
};

// Where others may plant links (the working folder, DISPLAY): a link of
// another user is not followed, to a file or to none.
TEST(Links, AnotherUsersLinkIsNotFollowed) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX links";
    if (geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    for (const Planted& c : kShownFiles) {
        SCOPED_TRACE(std::string(c.name) + (c.dangling ? " dangling" : ""));
        Outside outside;
        const Files before = FileTree(outside.folder.Dir());
        Board board;
        DroppedCarrierBoard(board);
        Plant(board, c.name, c.dangling ? outside.Missing() : outside.Existing(), kOtherUser);
        ExpectRefused(board, outside, c.name, before);
    }
}

// No file is created at the end of a link, one of the run's own user neither.
TEST(Links, NoFileIsCreatedAtTheEndOfALink) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX links";
    for (const Planted& c : kShownFiles) {
        if (!c.dangling) continue;
        SCOPED_TRACE(c.name);
        Outside outside;
        const Files before = FileTree(outside.folder.Dir());
        Board board;
        DroppedCarrierBoard(board);
        Plant(board, c.name, outside.Missing(), geteuid());
        ExpectRefused(board, outside, c.name, before);
    }
}

// A link of the run's own user to a file is followed as before: the
// bulletin is rewritten there, the notice and the message appended there.
TEST(Links, ALinkOfTheRunsOwnUserIsFollowed) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX links";
    Board reference;
    DroppedCarrierBoard(reference);
    ASSERT_EQ(reference.Run().status, 0);
    const std::string old = "not the board's\r\n";
    const struct {
        const char* name;
        std::string after;
    } cases[] = {
        {"LAST.BBS", reference.Read("LAST.BBS")},
        {"LAST.ANS", reference.Read("LAST.ANS")},
        {"NOTICE.BBS", old + reference.Read("NOTICE.BBS")},
        {"BBS/DISPLAY/3.ANS", old + reference.Read("BBS/DISPLAY/3.ANS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outside outside;
        Board board;
        DroppedCarrierBoard(board);
        Plant(board, c.name, outside.Existing(), geteuid());
        RunResult run = board.Run();
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(Cp437ToUtf8(ReadFileBytes(outside.Existing())), Cp437ToUtf8(c.after));
        EXPECT_TRUE(IsLink(board, c.name));
    }
}

}  // namespace
}  // namespace zephr::test

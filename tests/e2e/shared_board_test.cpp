// A board folder shared with another local account, as on a board whose
// nodes, doors and emulators run under accounts of their own: what that
// account plants (links, its own ZEPHR.CFG, pipes, devices) neither lends
// it the run's rights nor holds the run. Where the suite runs as root, the
// planting is done by the account nobody in a child process, in folders
// opened to it for the planting; as any other user the cases that need a
// second account skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/sysop_lines.h"
#include "tests/support/board.h"
#include "tests/support/screen_dump.h"

namespace zephr::test {
namespace {

constexpr uid_t kOtherAccount = 65534;  // nobody
constexpr const char* kNeedsRoot = "a second account's files need root to make";

// What only the run's user may read, outside the board.
struct Secret {
    Board folder;
    Secret() {
        folder.Write("secret.txt", "SECRET LINE\r\n");
        chmod(Path().c_str(), 0600);
    }
    std::string Path() const { return folder.Path("secret.txt"); }
};

// The folders, opened to the other account while it plants, and closed
// again unless the case is that they stay open.
void OpenFolders(const Board& board, const std::vector<std::string>& folders, mode_t mode) {
    for (const std::string& folder : folders)
        chmod(folder.empty() ? board.Dir().c_str() : board.Path(folder).c_str(), mode);
}

// Runs plant as the other account in a child; true when it did it all.
bool AsOtherAccount(const std::function<bool()>& plant) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(kOtherAccount) != 0 || setuid(kOtherAccount) != 0) _exit(2);
        _exit(plant() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The run, killed should it still go on long after any run ends: a run
// held for good fails the case instead of the suite.
RunResult BoundedRun(const Board& board) {
    RunHooks hooks;
    hooks.started = [](int pid) {
        for (int i = 0; i < 2000; ++i) {
            siginfo_t info = {};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return;
            usleep(5000);
        }
        kill(pid, SIGKILL);
    };
    return board.RunWith(hooks);
}

void ExpectStop(const RunResult& run, const std::string& file, const std::string& words) {
    EXPECT_EQ(run.status, 5) << run.output << run.errors;
    const std::string site = StopSite(run);
    EXPECT_EQ(site.rfind("Runtime error 005 at ", 0), 0u) << site;
    EXPECT_EQ(ProgramErrors(run), Lines({"zephr: " + file + ": " + words + " (" + site + ")"}));
}

std::string Named(const Board& board, const std::string& relative, const char* role = "") {
    std::string dos = relative;
    for (char& c : dos)
        if (c == '/') c = '\\';
    return role + Tried(board, dos);
}

const std::string kLinkWords = "a symbolic link the run may not follow";
const std::string kPlainWords = "a pipe, a device or a socket where the run needs a plain file";
const std::string kRootWords =
    "another account can change it or its folder, and a run as root reads only files root "
    "alone can change: run zephr as the board's own user, or make the file root's and "
    "writable by root alone, in a folder only root can write (or one with the sticky bit)";

// Another account's link in place of a file the run reads: the secret it
// leads to reaches no file of the board.
TEST(SharedBoard, AnotherAccountsLinkToAFileTheRunReadsStopsTheRun) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX links";
    if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    const struct {
        const char* file;
        const char* role;
    } cases[] = {{"ZEPHRDRP.BBS", "the template "},
                 {"ZEPHRDRP.ANS", "the template "},
                 {"ZEPHR.CFG", ""},
                 {"BBS/MWORK/CALLERS.LOG", ""},
                 {"BBS/MWORK/USERS.DAT", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Secret secret;
        Board board;
        DroppedCarrierBoard(board);
        OpenFolders(board, {"", "BBS/MWORK"}, 0777);
        const std::string at = board.Path(c.file);
        unlink(at.c_str());
        ASSERT_TRUE(
            AsOtherAccount([&] { return symlink(secret.Path().c_str(), at.c_str()) == 0; }));
        OpenFolders(board, {"", "BBS/MWORK"}, 0755);
        RunResult run = BoundedRun(board);
        ExpectStop(run, Named(board, c.file, c.role), kLinkWords);
        for (const auto& [path, bytes] : FileTree(board.Dir()))
            EXPECT_TRUE(path.find("secret.txt") != std::string::npos ||  // the link itself
                        bytes.find("SECRET") == std::string::npos)
                << path;
    }
}

// Another account's ZEPHR.CFG, naming a file of root's for a bulletin: a
// run as root reads none of it, and the file stays as it was. The same for
// a template of that account's, and for the sysop's own ZEPHR.CFG in a
// working folder that account may write.
TEST(SharedBoard, ARunAsRootReadsNoFileAnotherAccountCanChange) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX owners";
    if (geteuid() != 0) GTEST_SKIP() << "only a run as root has the rule";
    Board outside;
    outside.Write("victim.txt", "root's own\r\n");
    const std::string victim = outside.Path("victim.txt");
    const std::string planted = ConfigText({"Test Board", "SYSOP", "0", victim, "LAST.ANS", "BBS",
                                            "Y", "N", "N", "N", "NOTICE.ANS", "NOTICE.BBS"});
    struct Case {
        const char* name;
        const char* file;
        const char* role;
        std::function<void(const Board&)> plant;
    };
    const Case cases[] = {
        {"its own ZEPHR.CFG", "ZEPHR.CFG", "",
         [&](const Board& board) {
             unlink(board.Path("ZEPHR.CFG").c_str());
             ASSERT_TRUE(AsOtherAccount([&] {
                 WriteFileBytes(board.Path("ZEPHR.CFG"), planted);
                 return true;
             }));
         }},
        {"its own template", "ZEPHRDRP.ANS", "the template ",
         [&](const Board& board) {
             unlink(board.Path("ZEPHRDRP.ANS").c_str());
             ASSERT_TRUE(AsOtherAccount([&] {
                 WriteFileBytes(board.Path("ZEPHRDRP.ANS"), "\x1B[2Jplanted\r\n");
                 return true;
             }));
         }},
        {"a ZEPHR.CFG others may write", "ZEPHR.CFG", "",
         [&](const Board& board) { chmod(board.Path("ZEPHR.CFG").c_str(), 0666); }},
        {"a working folder others may write", "ZEPHR.CFG", "",
         [&](const Board& board) { chmod(board.Dir().c_str(), 0777); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        DroppedCarrierBoard(board);
        OpenFolders(board, {""}, 0777);
        c.plant(board);
        if (std::string(c.name) != "a working folder others may write")
            OpenFolders(board, {""}, 0755);
        RunResult run = BoundedRun(board);
        ExpectStop(run, Named(board, c.file, c.role), kRootWords);
        EXPECT_EQ(outside.Read("victim.txt"), "root's own\r\n");
        EXPECT_EQ(board.Read("BBS/DISPLAY/3.ANS"), kMissing);
    }
    // A working folder with the sticky bit keeps root's files root's.
    Board board;
    DroppedCarrierBoard(board);
    chmod(board.Dir().c_str(), 01777);
    EXPECT_EQ(BoundedRun(board).status, 0);
}

// The board folder swapped for another account's link to a folder of its
// own, whose DISPLAY leads elsewhere: the run makes nothing there.
TEST(SharedBoard, AnotherAccountsLinkOnTheWayToAFileStopsTheRun) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX links";
    if (geteuid() != 0) GTEST_SKIP() << kNeedsRoot;
    Board elsewhere;  // the run's user's own folder
    Board theirs;
    Board board;
    DroppedCarrierBoard(board);
    theirs.MakeDir("MWORK");
    WriteFileBytes(theirs.Path("MWORK/CALLERS.LOG"), board.Read("BBS/MWORK/CALLERS.LOG"));
    WriteFileBytes(theirs.Path("MWORK/USERS.DAT"), board.Read("BBS/MWORK/USERS.DAT"));
    ASSERT_EQ(symlink(elsewhere.Dir().c_str(), theirs.Path("DISPLAY").c_str()), 0);
    lchown(theirs.Path("DISPLAY").c_str(), kOtherAccount, kOtherAccount);
    OpenFolders(board, {""}, 0777);
    ASSERT_TRUE(AsOtherAccount([&] {
        return rename(board.Path("BBS").c_str(), board.Path("OLD").c_str()) == 0 &&
               symlink(theirs.Dir().c_str(), board.Path("BBS").c_str()) == 0;
    }));
    OpenFolders(board, {""}, 0755);
    RunResult run = BoundedRun(board);
    EXPECT_EQ(run.status, 5) << run.output << run.errors;
    EXPECT_NE(ProgramErrors(run).find(kLinkWords), std::string::npos) << run.errors;
    EXPECT_TRUE(FileTree(elsewhere.Dir()).empty());
}

// A pipe, a device or a socket where the run reads a file or writes a work
// file: the run stops at once with 5, naming it, whoever made it.
TEST(SharedBoard, APipeOrADeviceWhereAPlainFileBelongsStopsTheRunAtOnce) {
    if (UnderRunner()) GTEST_SKIP() << "POSIX pipes and devices";
    const char* kFifo = "<fifo>";
    const struct {
        const char* file;
        const char* target;  // a device, or a pipe
        bool link;           // a link of the run's own user to it, else the pipe itself
        const char* role;
    } cases[] = {
        {"TEMP1.ZPH", kFifo, false, ""},
        {"TEMP2.ZPH", kFifo, false, ""},
        {"ZEPHRLST.ZPH", kFifo, false, ""},
        {"BBS/MWORK/CALLERS.LOG", "/dev/zero", true, ""},
        {"BBS/MWORK/CALLERS.LOG", "/dev/urandom", true, ""},
        {"BBS/MWORK/CALLERS.LOG", kFifo, true, ""},
        {"BBS/MWORK/USERS.DAT", "/dev/zero", true, ""},
        {"BBS/MWORK/USERS.DAT", kFifo, true, ""},
        {"ZEPHR.CFG", "/dev/zero", true, ""},
        {"ZEPHR.CFG", kFifo, true, ""},
        {"ZEPHRDRP.ANS", "/dev/zero", true, "the template "},
        {"ZEPHRDRP.BBS", "/dev/urandom", true, "the template "},
        {"ZEPHRDRP.ANS", kFifo, true, "the template "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.target);
        Board pipes;
        Board board;
        DroppedCarrierBoard(board);
        if (std::string(c.file) == "ZEPHRLST.ZPH") board.Write("ZEPHRLST.ZPH", "");
        const std::string at = board.Path(c.file);
        unlink(at.c_str());
        const bool fifo = std::string(c.target) == kFifo;
        const std::string pipe = c.link ? pipes.Path("pipe") : at;
        if (fifo) {
            ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
        }
        if (c.link) {
            ASSERT_EQ(symlink(fifo ? pipe.c_str() : c.target, at.c_str()), 0);
        }
        RunResult run = BoundedRun(board);
        ExpectStop(run, Named(board, c.file, c.role), kPlainWords);
    }
}

// A caller's line feed, backspace or tab is drawn on the sysop's screen as
// '?', so no line of the caller's lands on another row.
TEST(SharedBoard, ACallersControlBytesAreShownOnTheScreenNotObeyed) {
    const std::string name = "EVE\b\b\b\t\nFAKE: DISK FAILING, RUN FORMAT C:";
    Board board;
    DroppedCarrierBoard(board, name);
    RunResult run = board.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    // The status line, row 3, is the only one that ever showed the name.
    for (int row = 1; row <= 25; ++row)
        if (row != 3) {
            EXPECT_EQ(ScreenRow(run.screen, row).find("FAKE"), std::string::npos) << row;
        }
}

}  // namespace
}  // namespace zephr::test

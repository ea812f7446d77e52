// Whole runs that stop or halt: besides the stop message on standard
// output, one line on standard error names the file and the cause in words.
// DOS has no standard error apart from the screen: there it stays empty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/sysop_lines.h"
#include "tests/support/board.h"
#include "tests/support/common_lock.h"
#include "tests/support/held_step.h"

namespace zephr::test {
namespace {

namespace fs = std::filesystem;

// The line a stop or halt is expected to give: none on DOS.
std::string Said(const std::string& line) {
    return UnderDosBox() ? "" : Lines({line});
}

// Fifteen callers; the last one, ANN LEE (record 3 of the user file), was
// new, uploaded, entered a bad password and dropped carrier.
std::string FourEventsLog() {
    std::string log;
    for (int i = 1; i <= 14; ++i)
        log += LoggedCall("CALLER " + std::to_string(i), "10:00", "10:30");
    return log + LoggedCall("ANN LEE", "21:00", "21:04",
                            {"NEW USER questionnaire completed", "Upload: SONGS.ZIP",
                             "Incorrect password", "Loss of carrier"});
}

const char* const kTemplates[] = {"ZEPHRDRP.ANS", "ZEPHRDRP.BBS", "ZEPHRNEW.ANS", "ZEPHRNEW.BBS",
                                  "ZEPHRUPL.ANS", "ZEPHRUPL.BBS", "ZEPHRPWD.ANS", "ZEPHRPWD.BBS"};

// Every switch on, every template there.
void FourEventsBoard(const Board& board) {
    board.Standard(FourEventsLog(), "SYSOP", "YYYY");
    std::string users;
    for (std::string name : {"SYSOP", "JOHN SMITH", "ANN LEE"})
        users += name + std::string(256 - name.size(), '\0');
    board.Write("BBS/MWORK/USERS.DAT", users);
    for (const char* name : kTemplates) board.Write(name, std::string("Template ") + name + "\r\n");
}

// The configuration of FourEventsBoard with some lines (numbered from 1) changed.
void SetLines(const Board& board, const std::vector<std::pair<size_t, std::string>>& changes) {
    std::vector<std::string> lines = {"Test Board", "SYSOP", "0",          "LAST.BBS",
                                      "LAST.ANS",   "BBS",   "Y",          "Y",
                                      "Y",          "Y",     "NOTICE.ANS", "NOTICE.BBS"};
    for (const auto& [line, text] : changes) lines[line - 1] = text;
    board.Write("ZEPHR.CFG", ConfigText(lines));
}

void MakeReadOnly(const Board& board, const std::string& relative) {
    board.Write(relative, "old\r\n");
    chmod(board.Path(relative).c_str(), 0444);
}

// The stop of a run: its exit status, its message, and the line on
// standard error with the call site of that message.
void ExpectStop(const RunResult& run, int status, const std::string& file,
                const std::string& words) {
    char digits[4];
    snprintf(digits, sizeof digits, "%03d", status);
    EXPECT_EQ(run.status, status);
    const std::string site = StopSite(run);
    EXPECT_EQ(site.rfind(std::string("Runtime error ") + digits + " at ", 0), 0u) << site;
    EXPECT_EQ(ProgramErrors(run), Said("zephr: " + file + ": " + words + " (" + site + ")"));
}

TEST(StandardError, TheHaltsNameTheMissingFileAndWhere) {
    Board noConfig;
    RunResult run = noConfig.Run();
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ProgramErrors(run), Said("zephr: ZEPHR.CFG not found in " + Native(noConfig.Dir())));

    Board noLog;
    noLog.Standard("");
    fs::remove(noLog.Path("BBS/MWORK/CALLERS.LOG"));
    run = noLog.Run();
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ProgramErrors(run),
              Said("zephr: " + Tried(noLog, "BBS\\MWORK\\CALLERS.LOG") +
                   " not found (line 6 of ZEPHR.CFG names the board directory)"));
}

// One stop in each phase of the run, with the file each one was on.
TEST(StandardError, AStopNamesTheFileOfItsPhase) {
    const struct {
        const char* what;
        std::function<void(const Board&)> provoke;
        int status;
        const char* file;
        const char* words;
    } cases[] = {
        {"configuration",
         [](const Board& b) {
             SetLines(b, {{3, "42abc"}});
         },
         106, "ZEPHR.CFG", "invalid number on line 3"},
        {"run sequence", [](const Board& b) { MakeReadOnly(b, "TEMP1.ZPH"); }, 5, "TEMP1.ZPH",
         "access denied"},
        {"selection", [](const Board& b) { MakeReadOnly(b, "TEMP2.ZPH"); }, 5, "TEMP2.ZPH",
         "access denied"},
        {"bulletins",
         [](const Board& b) {
             SetLines(b, {{5, "NODIR\\LAST.ANS"}});
         },
         3, "NODIR\\LAST.ANS", "path not found"},
        {"notices", [](const Board& b) { MakeReadOnly(b, "NOTICE.BBS"); }, 5, "NOTICE.BBS",
         "access denied"},
        {"user file", [](const Board& b) { fs::remove(b.Path("BBS/MWORK/USERS.DAT")); }, 2,
         "BBS\\MWORK\\USERS.DAT", "file not found"},
        {"personal file", [](const Board& b) { MakeReadOnly(b, "BBS/DISPLAY/3.ANS"); }, 5,
         "BBS\\DISPLAY\\3.ANS", "access denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        FourEventsBoard(board);
        c.provoke(board);
        ExpectStop(board.Run(), c.status, Tried(board, c.file), c.words);
    }
}

// Each template missing in turn stops the run where it is wanted, named.
TEST(StandardError, EachMissingTemplateIsNamed) {
    for (const char* missing : kTemplates) {
        SCOPED_TRACE(missing);
        Board board;
        FourEventsBoard(board);
        fs::remove(board.Path(missing));
        ExpectStop(board.Run(), 2, "the template " + Tried(board, missing), "file not found");
    }
}

// TEMP1.ZPH is the full device: the extraction's writes fail.
// The session file is the first file the run writes: a file size limit far
// below it fills the disk there (a link to /dev/full is no longer followed).
TEST(StandardError, AStopWhileExtractingNamesTheSessionFile) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX resource limits";
    Board board;
    FourEventsBoard(board);
    RunHooks hooks;
    hooks.inChild = [] {
        rlimit size{1024, 1024};  // beyond the line on standard error
        setrlimit(RLIMIT_FSIZE, &size);
    };
    ExpectStop(board.RunWith(hooks), 101, Tried(board, "TEMP1.ZPH"), "disk full");
}

TEST(StandardError, ARunWhoseTurnDoesNotComeSaysWhoHoldsIt) {
    if (UnderDosBox()) GTEST_SKIP() << "DOSBox keeps no host locks";
    Board board;
    FourEventsBoard(board);
    CommonLockHolder holder(board.Path("ZEPHR.CFG"));
    ASSERT_TRUE(holder.Held());
    RunResult run = board.Run({"ZEPHR_TEST_LOCK_WAIT=50"});
    ExpectStop(run, 5, Tried(board, "ZEPHR.CFG"),
               "held by another run all the time this one waited");
}

// The run waits before the user file, held by the test's pipe; the test
// ends the run there.
TEST(StandardError, ABreakSaysSo) {
    if (UnderRunner()) GTEST_SKIP() << "needs POSIX signals and FIFOs";
    Board board;
    FourEventsBoard(board);
    const HeldStep held(board, kHoldAtUserFile);
    ASSERT_TRUE(held.Made());
    const std::string fifo = held.Pipe();
    bool reached = false;
    RunHooks hooks;
    hooks.started = [&](int pid) {
        for (int tries = 0; tries < 20000 && !reached; ++tries) {
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // succeeds once the run reads it
            if (fd >= 0) {
                reached = true;
                kill(pid, SIGTERM);
                close(fd);
                return;
            }
            siginfo_t info = {};
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return;
            usleep(500);
        }
    };
    RunResult run = board.RunWith(hooks);
    ASSERT_TRUE(reached) << run.output;
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ProgramErrors(run), Lines({"zephr: stopped by a user break"}));
}

// A drive letter stands for the folder of its ZEPHR_DRIVE_ setting.
class DriveMapping : public ::testing::Test {
  protected:
    void SetUp() override {
        if (UnderRunner())
            GTEST_SKIP() << "drive settings are for POSIX; Windows and DOS have drives";
    }
    // The board's files under DRIVES/C (the board directory C:\BBS), the
    // configuration and templates where the run starts.
    void MakeBoard(const Board& board, const std::string& bbsDir,
                   const std::string& asciiBulletin) {
        FourEventsBoard(board);
        fs::create_directories(board.Path("DRIVES/C"));
        fs::rename(board.Path("BBS"), board.Path("DRIVES/C/BBS"));
        SetLines(board, {{4, asciiBulletin}, {6, bbsDir}});
    }
};

TEST_F(DriveMapping, AMappedDriveIsItsFolderWhateverTheCaseOfItsLetter) {
    Board reference;
    FourEventsBoard(reference);
    ASSERT_EQ(reference.Run().status, 0);
    for (const char* bbsDir : {"C:\\BBS", "c:\\bbs", "c:bbs"}) {
        SCOPED_TRACE(bbsDir);
        Board board;
        MakeBoard(board, bbsDir, "c:\\last.bbs");
        RunResult run = board.Run({"ZEPHR_DRIVE_C=" + board.Path("DRIVES/C")});
        EXPECT_EQ(run.status, 0) << run.output << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(board.Read("DRIVES/C/last.bbs"), reference.Read("LAST.BBS"));
        EXPECT_EQ(board.Read("DRIVES/C/BBS/DISPLAY/3.ANS"), reference.Read("BBS/DISPLAY/3.ANS"));
        EXPECT_EQ(board.Read("NOTICE.BBS"), reference.Read("NOTICE.BBS"));
    }
}

// A mapped drive without the callers log is the halt for a missing log; the
// line names the setting and the folder tried, which is what to mend.
TEST_F(DriveMapping, AMissingCallersLogOnAMappedDriveHalts) {
    Board board;
    MakeBoard(board, "C:\\BBS", "LAST.BBS");
    fs::remove(board.Path("DRIVES/C/BBS/MWORK/CALLERS.LOG"));
    RunResult run = board.Run({"ZEPHR_DRIVE_C=" + board.Path("DRIVES/C")});
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.output, "");
    const std::string folder = board.Path("DRIVES/C");
    EXPECT_EQ(run.errors, "zephr: C:\\BBS\\MWORK\\CALLERS.LOG (ZEPHR_DRIVE_C=" + folder + ": " +
                              folder + "/BBS/MWORK/CALLERS.LOG) not found\n");
    EXPECT_FALSE(board.Exists("TEMP1.ZPH"));
}

// A drive with no folder set stops the operation as a path not found, and
// the line says which setting to make; on the callers log that is the
// look for it, before anything is written.
TEST_F(DriveMapping, AnUnmappedDriveStopsWith3AndSaysWhichSettingToMake) {
    const struct {
        const char* bbsDir;
        const char* asciiBulletin;
        std::vector<std::string> env;
        const char* file;
        char letter;
    } cases[] = {
        {"C:\\BBS", "LAST.BBS", {}, "C:\\BBS\\MWORK\\CALLERS.LOG", 'C'},
        {"c:\\bbs", "LAST.BBS", {"ZEPHR_DRIVE_C="}, "c:\\bbs\\MWORK\\CALLERS.LOG", 'C'},
        {"C:\\BBS", "d:\\LAST.BBS", {"ZEPHR_DRIVE_C=DRIVES/C"}, "d:\\LAST.BBS", 'D'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Board board;
        MakeBoard(board, c.bbsDir, c.asciiBulletin);
        RunHooks hooks;
        hooks.inChild = [&c] {  // no setting from the tests' own environment
            unsetenv("ZEPHR_DRIVE_C");
            unsetenv("ZEPHR_DRIVE_D");
            for (const std::string& entry : c.env) putenv(strdup(entry.c_str()));
        };
        RunResult run = board.RunWith(hooks);
        const std::string letter(1, c.letter);
        ExpectStop(run, 3, c.file,
                   "drive " + letter + ": is not mapped; set ZEPHR_DRIVE_" + letter +
                       " to the folder that holds it");
        EXPECT_EQ(board.Exists("TEMP2.ZPH"), c.letter == 'D');
    }
}

}  // namespace
}  // namespace zephr::test

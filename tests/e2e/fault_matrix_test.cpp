// Every fault a run must survive, provoked for real on a board of real
// files: the exit status, the stop message, and the bytes of every file
// afterwards, including what the run had written before it stopped.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/board.h"
#include "tests/support/fault_board.h"

namespace zephr::test {
namespace {

const std::string kAnsiClose = "\x1B[0;37;40m";

// The first `lines` lines of a text, each with its CR LF.
std::string FirstLines(const std::string& text, int lines) {
    size_t end = 0;
    for (int i = 0; i < lines; ++i) end = text.find("\r\n", end) + 2;
    return text.substr(0, end);
}

void SetConfigLine(const Board& board, size_t line, const std::string& text) {
    std::vector<std::string> lines = FaultConfigLines();
    lines[line - 1] = text;
    board.Write("ZEPHR.CFG", ConfigText(lines));
}

void MakeReadOnly(const Board& board, const std::string& relative, const std::string& bytes) {
    board.Write(relative, bytes);
    chmod(board.Path(relative).c_str(), 0444);
}

void Remove(const Board& board, const std::string& relative) {
    std::filesystem::remove_all(board.Path(relative));
}

// Resource limits of the run; 0 leaves a limit as it is.
struct Limits {
    int openFiles = 0;  // descriptors beyond the standard three
    long fileSize = 0;  // bytes
};

RunHooks LimitHooks(const Limits& limits) {
    RunHooks hooks;
    hooks.inChild = [limits] {
        if (limits.openFiles > 0) {
            for (int fd = 3; fd < 1024; ++fd) close(fd);  // inherited descriptors must not count
            rlimit files{static_cast<rlim_t>(3 + limits.openFiles),
                         static_cast<rlim_t>(3 + limits.openFiles)};
            setrlimit(RLIMIT_NOFILE, &files);
        }
        if (limits.fileSize > 0) {
            rlimit size{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
            setrlimit(RLIMIT_FSIZE, &size);
        }
    };
    return hooks;
}

// The outputs of a complete run, and the pieces of partial ones.
struct Outputs {
    std::string temp1 = FaultGolden("TEMP1.ZPH");
    std::string temp2 = FaultGolden("TEMP2.ZPH");
    std::string asciiBulletin = FaultGolden("LAST.BBS");
    std::string ansiBulletin = FaultGolden("LAST.ANS");
    // Until the run closes it at its very end.
    std::string ansiBulletinOpen = ansiBulletin.substr(0, ansiBulletin.size() - kAnsiClose.size());
    std::string ansiNotice = FaultGolden("NOTICE.ANS");
    std::string asciiNotice = FaultGolden("NOTICE.BBS");

    std::string AnsiNotices(int blocks) const { return FirstLines(ansiNotice, 5 * blocks); }
    std::string AsciiNotices(int blocks) const { return FirstLines(asciiNotice, 5 * blocks); }
};

// Files here: board path -> bytes, or kMissing for a file that must not be there.

// Everything up to the bulletins complete, the ANSI one with its closing
// colour reset though still open.
Files BulletinsWritten(const Outputs& o) {
    return {{"TEMP2.ZPH", o.temp2}, {"LAST.BBS", o.asciiBulletin}, {"LAST.ANS", o.ansiBulletin}};
}

// The bulletins, and `blocks` notice blocks in each notice file.
Files NoticesWritten(const Outputs& o, int blocks) {
    Files files = BulletinsWritten(o);
    files["NOTICE.ANS"] = o.AnsiNotices(blocks);
    files["NOTICE.BBS"] = o.AsciiNotices(blocks);
    return files;
}

Files With(Files files, const Files& more) {
    for (const auto& [path, bytes] : more) files[path] = bytes;
    return files;
}

struct FaultCase {
    const char* area;
    std::string fault;
    const char* provoked;
    std::function<void(const Board&)> provoke;
    Limits limits;
    bool posixOnly;  // needs resource limits or a POSIX device
    int status;
    const char* message;  // how the standard output begins; empty: nothing there
    // The files the run writes; every other file must keep what it held.
    std::function<Files(const Outputs&)> files;
};

// Copies of the log in the case where the session file outgrows one write buffer.
constexpr int kCopies = 80;

Files NothingWritten(const Outputs&) {
    return Files{};
}
void AsItIs(const Board&) {}

// Everything written, as a complete run leaves it.
Files AllWritten(const Outputs& o) {
    return With(NoticesWritten(o, 4), {{"LAST.ANS", o.ansiBulletin},
                                       {"BBS/DISPLAY/3.ANS", Delivered(4, true)},
                                       {"BBS/DISPLAY/3.BBS", Delivered(4, false)}});
}

void ReplaceByDirectory(const Board& board, const std::string& relative) {
    Remove(board, relative);
    board.MakeDir(relative);
}

std::string LongLog() {
    std::string log;
    for (int i = 0; i < kCopies; ++i) log += FaultGolden("CALLERS.LOG");
    return log;
}

const char* const k002 = "Runtime error 002 at ";
const char* const k003 = "Runtime error 003 at ";
const char* const k004 = "Runtime error 004 at ";
const char* const k005 = "Runtime error 005 at ";
const char* const k101 = "Runtime error 101 at ";
const char* const k106 = "Runtime error 106 at ";

std::vector<FaultCase> Cases() {
    // clang-format off
    std::vector<FaultCase> cases = {
        {"run sequence", "none", "the board as it is", AsItIs, {}, false, 0, "", AllWritten},
        {"configuration", "ZEPHR.CFG missing", "removed",
         [](const Board& b) { Remove(b, "ZEPHR.CFG"); }, {}, false, 3, "", NothingWritten},
        {"configuration", "ZEPHR.CFG is a directory", "a directory of that name",
         [](const Board& b) { ReplaceByDirectory(b, "ZEPHR.CFG"); },
         {}, false, 3, "", NothingWritten},
        {"configuration", "bad number on line 3", "line 3 reads 42x",
         [](const Board& b) { SetConfigLine(b, 3, "42x"); }, {}, false, 106, k106, NothingWritten},
        {"run sequence", "callers log missing", "removed",
         [](const Board& b) { Remove(b, "BBS/MWORK/CALLERS.LOG"); },
         {}, false, 4, "", NothingWritten},
        {"run sequence", "callers log is a directory", "a directory of that name",
         [](const Board& b) { ReplaceByDirectory(b, "BBS/MWORK/CALLERS.LOG"); }, {}, false, 4, "",
         NothingWritten},
        {"run sequence", "TEMP1.ZPH cannot be created", "a read-only TEMP1.ZPH",
         [](const Board& b) { MakeReadOnly(b, "TEMP1.ZPH", "old\r\n"); }, {}, false, 5, k005,
         NothingWritten},
        // Eighty copies of the log make a session file larger than one write
        // buffer, so the limit is met by a write in the middle of the phase.
        {"extraction", "file-size limit hit while writing TEMP1.ZPH",
         "a long log, RLIMIT_FSIZE of 100000 bytes",
         [](const Board& b) { b.Write("BBS/MWORK/CALLERS.LOG", LongLog()); },
         {0, 100000}, true, 101, k101,
         [](const Outputs& o) {
             std::string temp1;
             for (int i = 0; i < kCopies; ++i) temp1 += o.temp1;
             return Files{{"TEMP1.ZPH", temp1.substr(0, 100000)}};
         }},
        {"selection", "TEMP2.ZPH cannot be created", "a read-only TEMP2.ZPH",
         [](const Board& b) { MakeReadOnly(b, "TEMP2.ZPH", "old\r\n"); }, {}, false, 5, k005,
         [](const Outputs& o) { return Files{{"TEMP1.ZPH", o.temp1}}; }},
        {"bulletins", "ASCII bulletin path in a missing directory",
         "line 4 reads NOWHERE\\LAST.BBS",
         [](const Board& b) { SetConfigLine(b, 4, "NOWHERE\\LAST.BBS"); }, {}, false, 3, k003,
         [](const Outputs& o) { return Files{{"TEMP2.ZPH", o.temp2}}; }},
        // The ASCII bulletin is created first and stays behind empty.
        {"bulletins", "ANSI bulletin path in a missing directory", "line 5 reads NOWHERE\\LAST.ANS",
         [](const Board& b) { SetConfigLine(b, 5, "NOWHERE\\LAST.ANS"); }, {}, false, 3, k003,
         [](const Outputs& o) { return Files{{"TEMP2.ZPH", o.temp2}, {"LAST.BBS", ""}}; }},
        // A device takes the bytes of each write at its end, so the first write fails.
        {"bulletins", "ASCII bulletin on a full device", "line 4 reads /dev/full",
         [](const Board& b) { SetConfigLine(b, 4, "/dev/full"); }, {}, true, 101, k101,
         [](const Outputs& o) { return Files{{"TEMP2.ZPH", o.temp2}, {"LAST.ANS", ""}}; }},
        // The ASCII line written just before reaches the disk at the stop.
        {"bulletins", "ANSI bulletin on a full device", "line 5 reads /dev/full",
         [](const Board& b) { SetConfigLine(b, 5, "/dev/full"); }, {}, true, 101, k101,
         [](const Outputs& o) {
             return Files{{"TEMP2.ZPH", o.temp2}, {"LAST.BBS", "@CLS@@MOREOFF@\r\n"}};
         }},
        // Three descriptors: the run's lock on ZEPHR.CFG, the selection file
        // and the ASCII bulletin are open when the ANSI bulletin is created.
        {"bulletins", "too many open files", "three descriptors beyond the standard three",
         AsItIs, {3, 0}, true, 4, k004,
         [](const Outputs& o) { return Files{{"TEMP2.ZPH", o.temp2}, {"LAST.BBS", ""}}; }},
        {"notices", "ANSI notice file cannot be appended to", "a read-only NOTICE.ANS",
         [](const Board& b) { MakeReadOnly(b, "NOTICE.ANS", "old notices\r\n"); },
         {}, false, 5, k005,
         BulletinsWritten},
        {"notices", "ASCII notice file cannot be appended to", "a read-only NOTICE.BBS",
         [](const Board& b) { MakeReadOnly(b, "NOTICE.BBS", "old notices\r\n"); },
         {}, false, 5, k005,
         [](const Outputs& o) { return With(BulletinsWritten(o), {{"NOTICE.ANS", ""}}); }},
        {"delivery", "user file missing", "removed",
         [](const Board& b) { Remove(b, "BBS/MWORK/USERS.DAT"); }, {}, false, 2, k002,
         [](const Outputs& o) { return NoticesWritten(o, 1); }},
        {"delivery", "user file is a directory", "a directory of that name",
         [](const Board& b) { ReplaceByDirectory(b, "BBS/MWORK/USERS.DAT"); }, {}, false, 5, k005,
         [](const Outputs& o) { return NoticesWritten(o, 1); }},
        {"delivery", "DISPLAY directory missing", "removed",
         [](const Board& b) { Remove(b, "BBS/DISPLAY"); }, {}, false, 3, k003,
         [](const Outputs& o) { return NoticesWritten(o, 1); }},
        {"delivery", "personal ANSI file cannot be appended to", "a read-only 3.ANS",
         [](const Board& b) { MakeReadOnly(b, "BBS/DISPLAY/3.ANS", "old\r\n"); },
         {}, false, 5, k005,
         [](const Outputs& o) { return NoticesWritten(o, 1); }},
        {"delivery", "personal ASCII file cannot be appended to", "a read-only 3.BBS",
         [](const Board& b) { MakeReadOnly(b, "BBS/DISPLAY/3.BBS", "old\r\n"); },
         {}, false, 5, k005,
         [](const Outputs& o) {
             return With(NoticesWritten(o, 1), {{"BBS/DISPLAY/3.ANS", Delivered(1, true)}});
         }},
        // The ANSI bulletin is cut when the run closes it; the notice files,
        // still open then, get all their bytes at the stop.
        {"run sequence", "file-size limit hit while closing the ANSI bulletin",
         "RLIMIT_FSIZE of 4096 bytes",
         AsItIs, {0, 4096}, true, 101, k101,
         [](const Outputs& o) {
             return With(AllWritten(o), {{"LAST.ANS", o.ansiBulletin.substr(0, 4096)}});
         }},
    };
    // clang-format on
    // Each template missing in turn: the deliveries before it are complete.
    for (size_t event = 0; event < FaultTemplates().size(); ++event)
        for (bool ansi : {true, false}) {
            std::string name = FaultTemplates()[event].base + (ansi ? ".ANS" : ".BBS");
            auto remove = [name](const Board& b) { Remove(b, name); };
            auto files = [event, ansi](const Outputs& o) {
                return With(NoticesWritten(o, static_cast<int>(event) + 1),
                            {{"BBS/DISPLAY/3.ANS", Delivered(ansi ? event : event + 1, true)},
                             {"BBS/DISPLAY/3.BBS", Delivered(event, false)}});
            };
            cases.push_back(
                {"delivery", name + " missing", "removed", remove, {}, false, 2, k002, files});
        }
    return cases;
}

void ExpectStopMessage(const FaultCase& c, const RunResult& run) {
    if (c.message[0] == '\0') {
        EXPECT_EQ(run.output, "");
        // The two halts speak on the console only.
        if (c.status != 0) {
            EXPECT_NE(run.screen.find("not found... Zephrandolin v2.1 HALTED"), std::string::npos);
        }
        return;
    }
    // One line: the prefix, a location of the program's own, a full stop.
    const std::string& out = run.output;
    std::string prefix = c.message;
    bool oneLine = out.size() > prefix.size() + 3 && out.compare(0, prefix.size(), prefix) == 0 &&
                   out.compare(out.size() - 3, 3, ".\r\n") == 0 &&
                   out.find_first_of("\r\n") == out.size() - 2;
    EXPECT_TRUE(oneLine) << out;
}

// Where two byte strings part, for a failure message of sensible size.
std::string Difference(const std::string& seen, const std::string& expected) {
    if (seen == kMissing || expected == kMissing) return seen == kMissing ? "missing" : "present";
    size_t at = 0;
    while (at < seen.size() && at < expected.size() && seen[at] == expected[at]) ++at;
    auto around = [at](const std::string& s) { return Cp437ToUtf8(s.substr(at, 40)); };
    return std::to_string(seen.size()) + " bytes instead of " + std::to_string(expected.size()) +
           ", first difference at " + std::to_string(at) + ": \"" + around(seen) +
           "\" instead of \"" + around(expected) + "\"";
}

// Every file the run could touch against the row's expectation; the bad ones by name.
std::string CompareFiles(const Files& seen, Files expected) {
    for (const auto& [path, bytes] : seen)
        if (!expected.count(path)) expected[path] = kMissing;
    std::string wrong;
    for (const auto& [path, bytes] : expected) {
        std::string actual = seen.count(path) ? seen.at(path) : kMissing;
        if (actual != bytes) wrong += "\n  " + path + ": " + Difference(actual, bytes);
    }
    return wrong;
}

TEST(FaultMatrix, EveryFaultStopsAsDefinedAndKeepsWhatWasWritten) {
    const Outputs outputs;
    // The goldens themselves: the closing escape is the ANSI bulletin's last bytes.
    ASSERT_EQ(outputs.ansiBulletin.substr(outputs.ansiBulletinOpen.size()), kAnsiClose);
    for (const FaultCase& c : Cases()) {
        SCOPED_TRACE(std::string(c.area) + ": " + c.fault + " (" + c.provoked + ")");
        if (c.posixOnly && UnderRunner()) continue;
        Board board;
        SetUpFaultBoard(board);
        c.provoke(board);
        Files expected =
            FileTree(board.Dir());  // what is there stays, unless the row says otherwise
        for (const auto& [path, bytes] : c.files(outputs)) expected[path] = bytes;
        RunResult run = board.RunWith(LimitHooks(c.limits));
        EXPECT_EQ(run.status, c.status);
        ExpectStopMessage(c, run);
        const Files after = FileTree(board.Dir());
        // A complete run leaves its checkpoint, whose check values are its
        // own; a stop leaves none.
        if (c.status == 0 && after.count(kCheckpoint))
            expected[kCheckpoint] = after.at(kCheckpoint);
        std::string wrong = CompareFiles(after, expected);
        EXPECT_EQ(wrong, "");
        printf("[ matrix ] %-12s | %-50s | expected %3d | seen %3d | %s\n", c.area, c.fault.c_str(),
               c.status, run.status, wrong.empty() ? "files as expected" : "FILES DIFFER");
    }
}

}  // namespace
}  // namespace zephr::test

// Test support: a scratch directory holding a board, and runs of the real
// binary in it with its exit status, standard output and error, and final
// screen.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/screen_dump.h"

namespace zephr::test {

// What ReadFileBytes gives for a file that does not exist.
inline const std::string kMissing = "<missing>";

// Bytes of a file, or kMissing when it does not exist.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// Code page 437 bytes as UTF-8, for readable failure messages.
std::string Cp437ToUtf8(const std::string& bytes);

using Files = std::map<std::string, std::string>;  // relative path -> bytes
// Every file under dir by its path relative to dir, with its bytes; a pipe
// as "<fifo>", a directory (only when asked for) as "<directory>"; nothing
// for a missing dir.
Files FileTree(const std::string& dir, bool withDirectories = false);
// The same files with the same bytes, the bytes shown as UTF-8 when they differ.
// The checkpoint a complete run leaves in the working folder.
inline const std::string kCheckpoint = "ZEPHRCHK.ZPH";
inline const std::string kCheckpointDraft = "ZEPHRCHK.$$$";
void ExpectSameFiles(const Files& actual, const Files& expected);

// One call as the board logs it: the separator, the logged-on line, each
// event indented by two blanks, the logged-off line (times HH:MM on 03-03-95).
std::string LoggedCall(const std::string& name, const std::string& on, const std::string& off,
                       const std::vector<std::string>& events = {});

// Twelve lines of ZEPHR.CFG, each ended by CR LF.
std::string ConfigText(const std::vector<std::string>& lines);

// The program under test: ZEPHR_TEST_BINARY when set (zephr.exe, say), else
// the one this build made. ZEPHR_TEST_RUNNER, when set, starts it (wine).
std::string TestBinary();
// The Linux program this build made, which runs without the runner: a
// board's Linux node beside the one under test.
std::string NativeBinary();
// True when the binary runs under a runner: cases that need POSIX limits
// or signals skip themselves then.
bool UnderRunner();
// True when the runner is DOSBox, with ZEPHR.EXE (ZEPHR_TEST_PLATFORM=dos).
bool UnderDosBox();

struct RunResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output
    std::string errors;  // standard error (in DOSBox: the runner's own, left to the test's)
    std::string screen;  // the final console model (see ScreenRow/ScreenAttributes)
};

// Optional steps around a run: in the child just before the exec (to set
// resource limits, say), and in the parent once the child runs (to signal it).
struct RunHooks {
    std::function<void()> inChild;
    std::function<void(int pid)> started;
};

class Board {
  public:
    Board();  // a fresh directory under the test temp dir
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& relative) const { return dir_ + "/" + relative; }
    void Write(const std::string& relative, const std::string& bytes) const;  // makes parents
    std::string Read(const std::string& relative) const { return ReadFileBytes(Path(relative)); }
    bool Exists(const std::string& relative) const { return PathExists(Path(relative)); }
    void MakeDir(const std::string& relative) const;

    // Runs the binary in the board's directory. env entries are NAME=VALUE;
    // the clock is pinned to 1995-03-03 21:05 unless env sets it.
    RunResult Run(const std::vector<std::string>& env = {},
                  const std::string& binary = TestBinary(), const RunHooks& hooks = {}) const;
    RunResult RunWith(const RunHooks& hooks, const std::vector<std::string>& env = {}) const {
        return Run(env, TestBinary(), hooks);
    }
    // The same with these words on the command line after the program's name.
    RunResult RunWithArguments(const std::vector<std::string>& arguments,
                               const RunHooks& hooks = {},
                               const std::vector<std::string>& env = {}) const {
        return Finish(Start(env, hooks, TestBinary(), arguments));
    }

    // A run that goes on beside the test and others: Start it, then Finish
    // it for its result. Each started run has its own output files.
    struct Started {
        int pid = -1;
        std::string outPath;
    };
    Started Start(const std::vector<std::string>& env = {}, const RunHooks& hooks = {},
                  const std::string& binary = TestBinary(),
                  const std::vector<std::string>& arguments = {}) const;
    static RunResult Finish(const Started& run);

    // A standard board: ZEPHR.CFG with BbsDir "BBS", bulletins LAST.BBS and
    // LAST.ANS, notices NOTICE.ANS and NOTICE.BBS, the given flags, the
    // callers log and the MWORK and DISPLAY directories.
    void Standard(const std::string& callersLog, const std::string& excluded = "SYSOP",
                  const std::string& flags = "NNNN") const;

  private:
    std::string dir_;
};

// Fifteen callers; the last (record 3 of the user file, ANN LEE unless
// named) dropped carrier, and the notices of a dropped carrier are on. Every
// call is reported once (line 13), so ZEPHRLST.ZPH is used.
void DroppedCarrierBoard(const Board& board, const std::string& lastName = "ANN LEE");

}  // namespace zephr::test

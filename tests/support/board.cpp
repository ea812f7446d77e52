/*
 * Gives a test a scratch directory to fill with board files, runs a program there as a child
 * process and collects what it left behind. Board::Start forks the child and returns at once;
 * Board::Finish waits for it, reads its output files and deletes them, so each started run is
 * finished once. Board::Run does both in turn. The output files lie beside the board directory, so
 * FileTree over a board does not list them. Environment variables, read again at each call, choose
 * the program under test and the runner put before it.
 */
#include "tests/support/board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace zephr::test {

// A file that exists but cannot be opened also gives kMissing; an empty one gives an empty string.
// Binary mode keeps the bytes exactly as stored.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return kMissing;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// lstat looks at the name itself, so a symbolic link counts as existing even when its target does
// not.
bool PathExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

std::string Cp437ToUtf8(const std::string& bytes) {
    static const char16_t kHigh[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 128) {
            out += static_cast<char>(c);
            continue;
        }
        char16_t u = kHigh[c - 128];
        // Values below 0x800 fit in two UTF-8 bytes and the rest of the table in three: 0x00C7
        // becomes C3 87, and 0x2591 becomes E2 96 91.
        if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Takes any number of lines: Standard passes twelve, DroppedCarrierBoard thirteen.
std::string ConfigText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string TestBinary() {
    const char* chosen = getenv("ZEPHR_TEST_BINARY");
    return chosen ? chosen : ZEPHR_BINARY;
}

std::string NativeBinary() {
    return ZEPHR_BINARY;
}

bool UnderRunner() {
    return getenv("ZEPHR_TEST_RUNNER") != nullptr;
}

// The platform setting counts only together with a runner; alone it changes nothing.
bool UnderDosBox() {
    const char* platform = getenv("ZEPHR_TEST_PLATFORM");
    return UnderRunner() && platform != nullptr && std::string(platform) == "dos";
}

Board::Board() {
    const char* base = getenv("TEST_TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/zephr-board-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer that ends in a null byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = buffer.data();
}

Board::~Board() {
    std::error_code ignored;
    // Read-only files and directories left by a test must not stop the clean-up.
    std::filesystem::permissions(dir_, std::filesystem::perms::all, ignored);
    // A directory is visited before the iterator steps into it, so the owner's rights are back by
    // the time its contents are listed.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
}

void Board::Write(const std::string& relative, const std::string& bytes) const {
    WriteFileBytes(Path(relative), bytes);
}

// Without events a call is three lines. The result ends in CR LF, so calls can be joined directly
// into a log.
std::string LoggedCall(const std::string& name, const std::string& on, const std::string& off,
                       const std::vector<std::string>& events) {
    std::string call =
        std::string(40, '*') + "\r\n" + name + " logged on at 03-03-95 " + on + " at 2400 baud\r\n";
    for (const std::string& event : events) call += "  " + event + "\r\n";
    return call + name + " logged off at 03-03-95 " + off + "\r\n";
}

Files FileTree(const std::string& dir, bool withDirectories) {
    namespace fs = std::filesystem;
    Files files;
    std::error_code missing;
    const auto options = fs::directory_options::skip_permission_denied;
    // A missing directory sets the error code and leaves the map empty. The map sorts by path, so
    // the order in which the file system lists entries does not matter.
    for (auto it = fs::recursive_directory_iterator(dir, options, missing);
         !missing && it != fs::end(it); ++it) {
        const std::string path = fs::relative(it->path(), dir).string();
        // Only regular files are read: opening a pipe that has no writer would block the test.
        // Other kinds, such as sockets, are left out.
        if (it->is_regular_file())
            files[path] = ReadFileBytes(it->path().string());
        else if (it->is_fifo())
            files[path] = "<fifo>";
        else if (withDirectories && it->is_directory())
            files[path] = "<directory>";
    }
    return files;
}

void ExpectSameFiles(const Files& actual, const Files& expected) {
    std::vector<std::string> actualNames, expectedNames;
    // A golden board holds no checkpoint: its check values are the run's
    // own (the resume tests compare it with a full run's). Where the
    // expected files hold one, it is compared as any other.
    const bool checkpointExpected = expected.count(kCheckpoint) > 0;
    // A checkpoint nobody expected is checked for its size and opening mark only, and its absence
    // is accepted.
    if (auto checkpoint = actual.find(kCheckpoint);
        !checkpointExpected && checkpoint != actual.end()) {
        EXPECT_EQ(checkpoint->second.size(), 448u) << kCheckpoint;
        EXPECT_EQ(checkpoint->second.substr(0, 8), "ZEPHRCHK") << kCheckpoint;
    }
    for (const auto& [path, bytes] : actual)
        if (checkpointExpected || path != kCheckpoint) actualNames.push_back(path);
    for (const auto& [path, bytes] : expected) expectedNames.push_back(path);
    EXPECT_EQ(actualNames, expectedNames);
    for (const auto& [path, bytes] : expected) {
        auto found = actual.find(path);
        // The comparison of names has already reported this file as absent.
        if (found == actual.end()) continue;
        // Each CP437 byte has a character of its own, so equal text means equal bytes.
        EXPECT_EQ(Cp437ToUtf8(found->second), Cp437ToUtf8(bytes)) << path;
    }
}

void Board::MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(Path(relative));
}

Board::Started Board::Start(const std::vector<std::string>& env, const RunHooks& hooks,
                            const std::string& binary,
                            const std::vector<std::string>& arguments) const {
    // Shared by all boards of the process; with the process id it gives each run its own file
    // names.
    static int serial = 0;
    Started run;
    // The path leads through the board directory and back out, so it resolves only while that
    // directory exists: Finish must come before the Board is destroyed.
    run.outPath = dir_ + "/../" + std::filesystem::path(dir_).filename().string() + "." +
                  std::to_string(getpid()) + "." + std::to_string(++serial) + ".out";
    std::string screenPath = run.outPath + ".screen";
    // A dump left under this name must not pass for this run's screen.
    unlink(screenPath.c_str());
    // DOSBox's program has no standard error apart from the screen: the
    // runner's own complaints are left to the test's output.
    const bool errorsKept = !UnderDosBox();
    // The runner goes first, as in "runner binary arguments", unless the binary is the native one,
    // which starts directly.
    std::vector<std::string> words;
    if (const char* runner = getenv("ZEPHR_TEST_RUNNER"); runner && binary != NativeBinary())
        words.push_back(runner);
    words.push_back(binary);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in words, which must not change from here until the
    // exec.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Made before the child starts, so that a run killed before it opens them
    // still shows an empty output rather than none.
    close(open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal: the run must not draw on the one the tests run in
        // _exit leaves without flushing the stdio buffers copied from the test process or running
        // its exit handlers. Status 120 tells of a failed chdir, 127 below of a failed exec.
        if (chdir(dir_.c_str()) != 0) _exit(120);
        int out = open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1);
        dup2(in, 0);
        if (errorsKept) {
            int errors = open((run.outPath + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, 2);
        }
        // Set before the caller's entries, so that env can override both.
        setenv("ZEPHR_SCREEN_DUMP", screenPath.c_str(), 1);
        setenv("ZEPHR_TEST_CLOCK", "1995-03-03 21:05", 1);
        // putenv keeps the pointer it is given, hence the copy.
        for (const std::string& entry : env) putenv(strdup(entry.c_str()));
        if (hooks.inChild) hooks.inChild();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    run.pid = child;
    // The child may not have reached its exec yet when this hook is called.
    if (hooks.started) hooks.started(child);
    return run;
}

RunResult Board::Finish(const Started& run) {
    RunResult result;
    std::string screenPath = run.outPath + ".screen";
    int status = 0;
    // A run that hangs fails its test instead of holding up the suite: far
    // beyond any run here, a program that loops or waits forever is killed.
    constexpr int kLimitMs = 90 * 1000;
    // Counts turns of at least one millisecond each, so the real limit is somewhat longer than
    // kLimitMs.
    int waited = 0;
    while (waitpid(run.pid, &status, WNOHANG) == 0) {
        if (waited >= kLimitMs) {
            ADD_FAILURE() << "the run did not end within " << kLimitMs / 1000 << " s; killed";
            kill(run.pid, SIGKILL);
            // Collects the killed child and its status, which is then reported as 128 + 9 = 137.
            waitpid(run.pid, &status, 0);
            break;
        }
        usleep(1000);
        ++waited;
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.output = ReadFileBytes(run.outPath);
    result.screen = ReadFileBytes(screenPath);
    // Without a file of its own for standard error, errors stays empty instead of becoming
    // kMissing. A run that wrote no dump does have kMissing as its screen.
    if (PathExists(run.outPath + ".err")) result.errors = ReadFileBytes(run.outPath + ".err");
    unlink((run.outPath + ".err").c_str());
    unlink(run.outPath.c_str());
    unlink(screenPath.c_str());
    return result;
}

RunResult Board::Run(const std::vector<std::string>& env, const std::string& binary,
                     const RunHooks& hooks) const {
    RunResult result = Finish(Start(env, hooks, binary));
    // Wine now and then fails to start a program at all, under load: it says
    // so on standard output and the program touched nothing. Such a run is
    // made again, once.
    const bool wineDidNotStart = UnderRunner() && !UnderDosBox() &&
                                 result.output.find("ShellExecuteEx failed") != std::string::npos;
    // The second result stands, whatever it is. The started hook, if given, is called again with
    // the new process id.
    if (wineDidNotStart) result = Finish(Start(env, hooks, binary));
    return result;
}

void DroppedCarrierBoard(const Board& board, const std::string& lastName) {
    std::string log;
    for (int i = 1; i <= 14; ++i)
        log += LoggedCall("CALLER " + std::to_string(i), "10:00", "10:30");
    board.Standard(log + LoggedCall(lastName, "21:00", "21:04", {"Loss of carrier"}), "SYSOP",
                   "YNNN");
    // Replaces the ZEPHR.CFG that Standard has just written, so it must come after that call; the
    // thirteenth line is the addition.
    board.Write("ZEPHR.CFG", ConfigText({"Test Board", "SYSOP", "0", "LAST.BBS", "LAST.ANS", "BBS",
                                         "Y", "N", "N", "N", "NOTICE.ANS", "NOTICE.BBS", "Y"}));
    std::string users;
    // Each name is filled with zero bytes to a record of 256, which puts lastName at offset 512. A
    // name must not be longer than 256 bytes, or the subtraction wraps around.
    for (std::string name : {"SYSOP", "JOHN SMITH", lastName.c_str()})
        users += name + std::string(256 - name.size(), '\0');
    board.Write("BBS/MWORK/USERS.DAT", users);
    board.Write("ZEPHRDRP.ANS", "\x1B[31mCarrier lost.\r\n");
    board.Write("ZEPHRDRP.BBS", "Carrier lost.\r\n");
}

void Board::Standard(const std::string& callersLog, const std::string& excluded,
                     const std::string& flags) const {
    // Flags left out count as N: "Y" gives Y, N, N, N. Characters after the fourth are ignored.
    auto flag = [&](size_t i) { return std::string(1, flags.size() > i ? flags[i] : 'N'); };
    Write("ZEPHR.CFG",
          ConfigText({"Test Board", excluded, "0", "LAST.BBS", "LAST.ANS", "BBS", flag(0), flag(1),
                      flag(2), flag(3), "NOTICE.ANS", "NOTICE.BBS"}));
    // Writing the log also creates BBS/MWORK, as Write makes the parent directories.
    Write("BBS/MWORK/CALLERS.LOG", callersLog);
    MakeDir("BBS/DISPLAY");
}

}  // namespace zephr::test

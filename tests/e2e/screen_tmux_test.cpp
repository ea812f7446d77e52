// The screen on a real terminal: the binary runs in a tmux pane of 80 x 25
// and the pane, its text, colours and cursor, is compared with the screens
// the run must leave: the final progress screen, the halts of exits 3 and 4
// among the shell's lines, a caller's name full of control bytes, a user
// break. After every run the terminal's settings are as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ansi.h"
#include "tests/support/board.h"
#include "tests/support/held_step.h"

namespace zephr::test {
namespace {

// ---- tools

struct ToolResult {
    int status = -1;
    std::string output;
};

// Runs a program with its standard output captured; 127 when it cannot start.
ToolResult RunTool(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        unsetenv("TMUX");  // a server of its own, also inside a tmux session
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    ToolResult result;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool TmuxInstalled() {
    return RunTool({"tmux", "-V"}).status == 0;
}

// ---- the pane as tmux shows it

struct PaneCell {
    std::string glyph = " ";
    int foreground = -1, background = -1;  // SGR numbers; -1 the terminal's own
    bool blink = false;
};

struct Pane {
    std::vector<std::vector<PaneCell>> cells;  // [row - 1][column - 1]
    int cursorColumn = 0, cursorRow = 0;       // 1-based

    const PaneCell& At(int column, int row) const { return cells[row - 1][column - 1]; }
    std::string Text(int row, int from = 1, int to = 80) const {
        std::string text;
        for (int c = from; c <= to; ++c) text += At(c, row).glyph;
        return text;
    }
    std::string All() const {
        std::string all;
        for (int r = 1; r <= static_cast<int>(cells.size()); ++r) all += Text(r) + "\n";
        return all;
    }
};

void ApplySgr(const std::string& parameters, PaneCell& pen) {
    const std::vector<int> numbers = SequenceNumbers(parameters);
    for (size_t i = 0; i < numbers.size(); ++i) {
        int p = numbers[i];
        if (p == 0) pen = PaneCell{};
        if (p == 5) pen.blink = true;
        if (p == 25) pen.blink = false;
        if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) pen.foreground = p;
        if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) pen.background = p;
        if (p == 39) pen.foreground = -1;
        if (p == 49) pen.background = -1;
        if (p == 38 || p == 48) {  // a colour the program never sets: shown as such
            (p == 38 ? pen.foreground : pen.background) =
                1000 + (i + 2 < numbers.size() ? numbers[i + 2] : 0);
            i += 2;
        }
    }
}

// capture-pane -e: each row's text with SGR sequences; the colours run on
// from one row to the next. Cells past the end of a row are blank.
Pane ParseCapture(const std::string& capture, int columns, int rows) {
    Pane pane;
    pane.cells.assign(static_cast<size_t>(rows),
                      std::vector<PaneCell>(static_cast<size_t>(columns)));
    PaneCell pen;
    bool lineDrawing = false;  // between shift-out and shift-in: cells of the DEC set
    int row = 0, column = 0;
    for (size_t i = 0; i < capture.size() && row < rows;) {
        unsigned char b = static_cast<unsigned char>(capture[i]);
        if (b == '\n') {
            ++row, column = 0, ++i;
        } else if (b == 0x0E || b == 0x0F) {
            lineDrawing = b == 0x0E, ++i;
        } else if (b == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = capture.find_first_not_of("0123456789;", i + 2);
            if (end != std::string::npos && capture[end] == 'm')
                ApplySgr(capture.substr(i + 2, end - i - 2), pen);
            i = end == std::string::npos ? capture.size() : end + 1;
        } else {
            size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            if (column < columns) {
                PaneCell& cell = pane.cells[static_cast<size_t>(row)][static_cast<size_t>(column)];
                cell = pen;
                cell.glyph = (lineDrawing ? "dec:" : "") + capture.substr(i, length);
            }
            ++column;
            i += length;
        }
    }
    return pane;
}

// One tmux server with one pane running a shell script; the script's side
// files live in a scratch directory of the pane's own.
// A runner's console (wine's) draws light grey and black as the terminal's
// own colours; here they count as the colours they stand for.
void ToExplicitColours(Pane& pane) {
    for (auto& row : pane.cells)
        for (PaneCell& cell : row) {
            if (cell.foreground < 0) cell.foreground = 37;
            if (cell.background < 0) cell.background = 40;
        }
}

class TmuxPane {
  public:
    TmuxPane() {
        static int count = 0;
        socket_ = "zephr-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        std::string pattern =
            std::filesystem::temp_directory_path().string() + "/zephr-pane-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) scratch_ = buffer.data();
    }
    ~TmuxPane() {
        RunTool({"tmux", "-L", socket_, "kill-server"});
        if (!socketPath_.empty()) unlink(socketPath_.c_str());  // the server leaves it behind
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string Side(const std::string& name) const { return scratch_ + "/" + name; }

    bool Start(const std::string& script) {
        bool started = RunTool({"tmux", "-L", socket_, "-f", "/dev/null", "new-session", "-d", "-x",
                                "80", "-y", "25", "sh", "-c", script})
                           .status == 0;
        if (started) socketPath_ = Show("#{socket_path}");
        return started;
    }
    std::string Show(const std::string& format) const {
        std::string out = RunTool({"tmux", "-L", socket_, "display", "-p", format}).output;
        return out.substr(0, out.find('\n'));
    }
    // Polls until a format shows the text wanted (a bounded wait, not a timing).
    bool WaitFor(const std::string& format, const std::string& wanted) const {
        for (int tries = 0; tries < 1500; ++tries) {
            if (Show(format).find(wanted) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    bool WaitForText(const std::string& wanted) const {
        for (int tries = 0; tries < 1500; ++tries) {
            if (Capture().All().find(wanted) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void SendKeys(const std::string& keys) const {
        RunTool({"tmux", "-L", socket_, "send-keys", keys});
    }
    Pane Capture() const {
        Pane pane = ParseCapture(
            RunTool({"tmux", "-L", socket_, "capture-pane", "-p", "-e", "-N"}).output, 80, 25);
        std::string cursor = Show("#{cursor_x} #{cursor_y}");
        pane.cursorColumn = std::atoi(cursor.c_str()) + 1;
        pane.cursorRow = std::atoi(cursor.c_str() + cursor.find(' ')) + 1;
        if (UnderRunner()) ToExplicitColours(pane);
        return pane;
    }

  private:
    std::string socket_;
    std::string socketPath_;
    std::string scratch_;
};

// ---- runs

struct PaneRun {
    int status = -1;
    Pane pane;
    std::string screen;  // the console model at the end
    std::string output;  // the standard output, sent to a file
    std::string sttyBefore, sttyAfter;
};

// The script: the lines the shell showed before (`before`, printed as it is),
// then the binary in the board with its settings and its standard output
// sent to a file, then the exit status as the pane's title, which tmux
// reads only after all the run drew.
// What starts the binary: nothing, or the runner (wine) and a blank.
std::string RunnerPrefix() {
    const char* runner = getenv("ZEPHR_TEST_RUNNER");
    return runner ? std::string(runner) + " " : std::string();
}

// A hold the test set (HeldStep), which the pane's shell does not inherit.
std::string HoldSettings() {
    std::string settings;
    for (const char* name : {kHoldAtCallersLog, kHoldAtUserFile})
        if (const char* pipe = getenv(name)) settings += std::string(name) + "=" + pipe + " ";
    return settings;
}

std::string Script(const Board& board, const TmuxPane& tmux, const std::string& before,
                   const std::string& locale) {
    std::string run =
        "env ZEPHR_TEST_CLOCK='1995-03-03 21:05' ZEPHR_SCREEN_DUMP=" + tmux.Side("screen") +
        " LC_ALL=" + locale + " " + HoldSettings() + RunnerPrefix() + TestBinary() + " > " +
        tmux.Side("stdout");
    return "stty -a > " + tmux.Side("stty.before") + "; trap '' INT; printf '" + before + "'; cd " +
           board.Dir() + " && " + run + "; status=$?; stty -a > " + tmux.Side("stty.after") +
           "; printf '\\033]2;zephr-exit %s\\033\\\\' $status; exec sleep 600";
}

// Lines of the shell's screen, each ended by CR LF.
std::string ShellLines(int from, int to) {
    std::string lines;
    for (int i = from; i <= to; ++i) lines += "shell line " + std::to_string(i) + "\\r\\n";
    return lines;
}

// Runs the binary in a fresh pane; `during` acts on the pane while the run
// goes on (types a key, say).
PaneRun RunInPane(const Board& board, const std::string& before,
                  const std::function<void(const TmuxPane&)>& during = nullptr,
                  const std::string& locale = "C.UTF-8") {
    PaneRun run;
    TmuxPane tmux;
    if (!tmux.Start(Script(board, tmux, before, locale))) {
        ADD_FAILURE() << "tmux did not start";
        return run;
    }
    if (during) during(tmux);
    if (!tmux.WaitFor("#{pane_title}", "zephr-exit ")) {
        ADD_FAILURE() << "the run did not end; the pane shows:\n" << tmux.Capture().All();
        return run;
    }
    std::string title = tmux.Show("#{pane_title}");
    run.status = std::atoi(title.c_str() + title.find(' ') + 1);
    run.pane = tmux.Capture();
    run.screen = ReadFileBytes(tmux.Side("screen"));
    run.output = ReadFileBytes(tmux.Side("stdout"));
    run.sttyBefore = ReadFileBytes(tmux.Side("stty.before"));
    run.sttyAfter = ReadFileBytes(tmux.Side("stty.after"));
    return run;
}

class ScreenInTmux : public ::testing::Test {
  protected:
    void SetUp() override {
        if (UnderRunner()) GTEST_SKIP() << "the runner has a console of its own";
        if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    }
};

// Cases that hold for any console, a runner's too (zephr.exe in wine's
// console on the pane): the final screen and control bytes shown as glyphs.
// The halts and the break depend on how that console shows the shell's
// colours and keys, and stay with the terminal renderer's own cases.
class ScreenOnAnyConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* runner = getenv("ZEPHR_TEST_RUNNER");
        bool onThePane = runner == nullptr || std::string(runner).ends_with("wine");
        if (!onThePane) GTEST_SKIP() << "the runner draws on a screen of its own";
        if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
    }
};

// ---- expected screens

constexpr int kFg[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kBg[8] = {40, 44, 42, 46, 41, 45, 43, 47};
constexpr int kWhite = 97, kYellow = 93, kLightGrey = 37, kBlue = 44, kBlack = 40;

// The glyphs of bytes 0-31 and 127; the rest as the files are read.
std::string Glyph(unsigned char byte) {
    static const char* const kLow[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                         "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                         "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
    if (byte < 32) return kLow[byte];
    if (byte == 127) return "⌂";
    return Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
}

std::string Describe(const PaneCell& cell) {
    return "'" + cell.glyph + "' " + std::to_string(cell.foreground) + "/" +
           std::to_string(cell.background) + (cell.blink ? " blink" : "");
}

// Every cell of the pane against the console model's final screen, down to
// row `rows` (below it a run that stopped wrote the sysop's line, which is
// no part of the screen), and the cursor where the model left it.
void ExpectPaneShowsModel(const Pane& pane, const std::string& screen, int rows = 25) {
    ASSERT_GT(screen.size(), 25u * 81) << "no screen dump";
    for (int row = 1; row <= rows; ++row) {
        std::string glyphs = ScreenRow(screen, row);
        for (int column = 1; column <= 80; ++column) {
            int attribute = ScreenAttribute(screen, column, row);
            PaneCell want{
                Glyph(static_cast<unsigned char>(glyphs[static_cast<size_t>(column - 1)])),
                kFg[attribute & 15], kBg[attribute >> 4 & 7], (attribute & 0x80) != 0};
            const PaneCell& got = pane.At(column, row);
            ASSERT_TRUE(got.glyph == want.glyph && got.foreground == want.foreground &&
                        got.background == want.background && got.blink == want.blink)
                << "cell " << column << "," << row << ": pane " << Describe(got) << ", model "
                << Describe(want) << "\n"
                << pane.All();
        }
    }
    if (rows < 25) return;
    std::string head = ScreenHead(screen);  // "cursor C R colours ..."
    EXPECT_EQ(pane.cursorColumn, std::atoi(head.c_str() + 7));
    EXPECT_EQ(pane.cursorRow, std::atoi(head.c_str() + head.find(' ', 7)));
}

// A span of text in one colour pair, steady.
void ExpectSpan(const Pane& pane, int column, int row, const std::string& utf8, int foreground,
                int background) {
    std::string text;
    int c = column;
    for (size_t i = 0; i < utf8.size(); ++c) {
        const PaneCell& cell = pane.At(c, row);
        text += cell.glyph;
        i += cell.glyph.size();
        EXPECT_EQ(cell.foreground, foreground) << "column " << c << ", row " << row;
        EXPECT_EQ(cell.background, background) << "column " << c << ", row " << row;
        EXPECT_FALSE(cell.blink) << "column " << c << ", row " << row;
    }
    EXPECT_EQ(text, utf8) << "row " << row;
}

void ExpectBlankFrom(const Pane& pane, int column, int row, int foreground, int background) {
    ExpectSpan(pane, column, row, std::string(static_cast<size_t>(81 - column), ' '), foreground,
               background);
}

std::string Call(const std::string& name, const std::string& on, const std::string& off,
                 const std::string& events = "") {
    return "****************************************\r\n" + name + " logged on at 03-03-95 " + on +
           " at 2400 baud\r\n" + events + name + " logged off at 03-03-95 " + off + "\r\n";
}

// ---- the screens

TEST_F(ScreenOnAnyConsole, NormalRunLeavesTheFinalProgressScreen) {
    Board board;
    board.Standard(Call("JOHN SMITH", "08:02", "08:31", "Download: GAMES.ZIP\r\n") +
                   Call("ANN LEE", "11:01", "11:12"));
    PaneRun run = RunInPane(board, ShellLines(1, 3));
    ASSERT_EQ(run.status, 0);
    const Pane& p = run.pane;
    std::string bar;
    for (int i = 0; i < 22; ++i) bar += "─";
    ExpectSpan(p, 1, 1, "┌" + bar + "┐ ", kWhite, kBlue);
    ExpectBlankFrom(p, 26, 1, kWhite, kBlack);
    ExpectSpan(p, 1, 2, "│ Quintel BBS presents │ ", kWhite, kBlue);
    ExpectBlankFrom(p, 26, 2, kWhite, kBlack);
    ExpectSpan(p, 1, 3, "└" + bar + "┘ ", kWhite, kBlue);
    ExpectSpan(p, 26, 3, std::string(9, ' ') + "-=- Bulletins generated -=-" + std::string(19, ' '),
               kWhite, kBlack);
    ExpectBlankFrom(p, 1, 4, kWhite, kBlack);
    ExpectSpan(p, 1, 5, "Zephrandolin v2.1 by Quelbrant", kYellow, kBlack);
    ExpectBlankFrom(p, 31, 5, kWhite, kBlack);
    ExpectBlankFrom(p, 1, 6, kWhite, kBlack);
    ExpectSpan(p, 1, 7, " ■  Searching entries in callers log...", kWhite, kBlue);
    ExpectSpan(p, 1, 8, " ■  Sorting callers...                 ", kWhite, kBlue);
    ExpectSpan(p, 1, 9, " ■  Creating bulletins...              ", kWhite, kBlue);
    for (int row = 7; row <= 9; ++row) ExpectBlankFrom(p, 40, row, kWhite, kBlack);
    ExpectBlankFrom(p, 1, 10, kWhite, kBlack);
    ExpectSpan(p, 1, 11, "Zephrandolin Finished...", kLightGrey, kBlack);
    ExpectBlankFrom(p, 25, 11, kWhite, kBlack);
    for (int row = 12; row <= 25; ++row) ExpectBlankFrom(p, 1, row, kWhite, kBlack);
    EXPECT_EQ(p.cursorColumn, 1);
    EXPECT_EQ(p.cursorRow, 12);
    ExpectPaneShowsModel(p, run.screen);
    EXPECT_EQ(run.output, "") << "the screen went to the standard output";
    EXPECT_EQ(run.sttyAfter, run.sttyBefore);
}

// A locale that is not UTF-8: the box and the marks come from the DEC
// line-drawing set, the text as it is.
TEST_F(ScreenInTmux, WithoutUtf8TheBoxIsDrawnWithLineDrawing) {
    Board board;
    board.Standard(Call("ANN LEE", "11:01", "11:12"));
    PaneRun run = RunInPane(board, "", nullptr, "C");
    ASSERT_EQ(run.status, 0);
    std::string bar;
    for (int i = 0; i < 22; ++i) bar += "dec:q";
    ExpectSpan(run.pane, 1, 1, "dec:l" + bar + "dec:k ", kWhite, kBlue);
    ExpectSpan(run.pane, 1, 2, "dec:x Quintel BBS presents dec:x ", kWhite, kBlue);
    ExpectSpan(run.pane, 1, 3, "dec:m" + bar + "dec:j ", kWhite, kBlue);
    ExpectSpan(run.pane, 1, 9, " dec:`  Creating bulletins...", kWhite, kBlue);
    ExpectSpan(run.pane, 1, 11, "Zephrandolin Finished...", kLightGrey, kBlack);
    EXPECT_EQ(run.sttyAfter, run.sttyBefore);
}

// The cursor on row 25 behind a prompt: the line end scrolls, the message
// goes on row 25, its line end scrolls once more; all in the terminal's
// own colours, the shell's lines moved up and kept. The sysop's line comes
// after the terminal is put back, below the message, and scrolls once more.
TEST_F(ScreenInTmux, HaltOfExit3AtTheBottomScrollsTheShellsLines) {
    Board board;
    PaneRun run = RunInPane(board, ShellLines(1, 30) + "$ zephr");
    ASSERT_EQ(run.status, 3);
    const Pane& p = run.pane;
    for (int row = 1; row <= 21; ++row) {
        std::string line = "shell line " + std::to_string(row + 9);
        ExpectSpan(p, 1, row, line + std::string(80 - line.size(), ' '), -1, -1);
    }
    ExpectSpan(p, 1, 22, "$ zephr" + std::string(73, ' '), -1, -1);
    ExpectSpan(p, 1, 23, "ZEPHR.CFG not found... Zephrandolin v2.1 HALTED" + std::string(33, ' '),
               -1, -1);
    ExpectSpan(p, 1, 24, "zephr: ZEPHR.CFG not found in " + board.Dir(), -1, -1);
    ExpectBlankFrom(p, 1, 25, -1, -1);
    EXPECT_EQ(p.cursorColumn, 1);
    EXPECT_EQ(p.cursorRow, 25);
    EXPECT_EQ(run.sttyAfter, run.sttyBefore);
}

TEST_F(ScreenInTmux, HaltOfExit3WritesAtTheCursorAndLeavesTheRest) {
    Board board;
    PaneRun run = RunInPane(board, ShellLines(1, 3));
    ASSERT_EQ(run.status, 3);
    const Pane& p = run.pane;
    for (int row = 1; row <= 3; ++row)
        ExpectSpan(p, 1, row, "shell line " + std::to_string(row), -1, -1);
    ExpectBlankFrom(p, 1, 4, -1, -1);
    ExpectSpan(p, 1, 5, "ZEPHR.CFG not found... Zephrandolin v2.1 HALTED" + std::string(33, ' '),
               -1, -1);
    ExpectSpan(p, 1, 6, "zephr: ZEPHR.CFG not found in " + board.Dir(), -1, -1);
    for (int row = 7; row <= 25; ++row) ExpectBlankFrom(p, 1, row, -1, -1);
    EXPECT_EQ(p.cursorColumn, 1);
    EXPECT_EQ(p.cursorRow, 7);
    EXPECT_EQ(run.sttyAfter, run.sttyBefore);
}

// The status of "Reading configuration" on row 3 of the screen found, over
// the shell's line there; the message at the cursor in white on blue, the
// sysop's line below it in the terminal's own colours.
TEST_F(ScreenInTmux, HaltOfExit4WritesTheStatusOnRow3AndTheMessageAtTheCursor) {
    Board board;
    board.Standard("");
    std::filesystem::remove(board.Path("BBS/MWORK/CALLERS.LOG"));
    std::string dots(48, '.');
    std::string before;
    for (int i = 1; i <= 6; ++i)
        before += "shell line " + std::to_string(i) + " " + dots + "\\r\\n";
    PaneRun run = RunInPane(board, before);
    ASSERT_EQ(run.status, 4);
    const Pane& p = run.pane;
    std::string line3 = "shell line 3 " + dots, line4 = "shell line 4 " + dots;
    ExpectSpan(p, 1, 1, "shell line 1 " + dots, -1, -1);
    ExpectSpan(p, 1, 3, line3.substr(0, 34), -1, -1);
    ExpectSpan(p, 35, 3, "-=- Reading configuration -=-" + std::string(17, ' '), kWhite, kBlack);
    ExpectSpan(p, 1, 4, "      ", kWhite, kBlack);
    ExpectSpan(p, 7, 4, line4.substr(6), -1, -1);
    ExpectSpan(p, 1, 6, "shell line 6 " + dots, -1, -1);
    ExpectBlankFrom(p, 1, 7, -1, -1);
    std::string message = "BBS\\MWORK\\CALLERS.LOG not found... Zephrandolin v2.1 HALTED";
    ExpectSpan(p, 1, 8, message, kWhite, kBlue);
    ExpectBlankFrom(p, static_cast<int>(message.size()) + 1, 8, -1, -1);
    const std::string said = "zephr: BBS\\MWORK\\CALLERS.LOG (in " + board.Dir() +
                             ") not found (line 6 of ZEPHR.CFG names the board directory)";
    ExpectSpan(p, 1, 9, said.substr(0, 80), -1, -1);
    EXPECT_EQ(p.cursorColumn, 1);
    EXPECT_EQ(p.cursorRow, 9 + static_cast<int>(said.size() + 79) / 80);
    EXPECT_EQ(run.sttyAfter, run.sttyBefore);
}

// The last caller's name holds escape sequences (a clear, a colour, a title,
// the 8-bit CSI, shift-out) and other control bytes; "Searching for ..."
// shows it, each control byte as '?', and its end stays on row 4. Had any of it reached the
// terminal raw, the pane would differ from the model.
TEST_F(ScreenOnAnyConsole, ControlBytesInANameReachTheTerminalOnlyAsGlyphs) {
    const std::string controls = std::string(
                                     "\x1B[2J\x1B[31m\x1B]2;owned\x1B\\\x9B"
                                     "5n\x0E\x01\x7F") +
                                 '\0' +
                                 "\x1B"
                                 "c";
    std::string name = "CARL OWEN" + std::string(28, '.') + controls;
    std::string log;
    for (int i = 1; i <= 14; ++i)
        log += Call("CALLER " + std::to_string(100 + i).substr(1), "10:00", "10:30");
    log += Call(name, "20:41", "21:02", "Loss of carrier\r\n");
    Board board;
    board.Standard(log, "SYSOP", "YNNN");
    board.Write("BBS/MWORK/USERS.DAT", std::string(256, '\0'));
    PaneRun run = RunInPane(board, ShellLines(1, 3));
    ASSERT_EQ(run.status, 0);
    ExpectPaneShowsModel(run.pane, run.screen);
    // Row 4 from column 6 holds the name from its 34th character on, each
    // control byte as '?'.
    std::string shown;
    for (char c : name.substr(33)) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 32 || byte == 127 ? std::string("?") : Glyph(byte);
    }
    EXPECT_EQ(run.pane.Text(4, 6, 5 + static_cast<int>(name.size()) - 33), shown);
    EXPECT_NE(shown.find("?[2J?[31m?]2;owned?\\¢5n?????c"), std::string::npos) << shown;
    EXPECT_EQ(run.pane.Text(1, 1, 1), "┌");  // no clear, no reset
    EXPECT_EQ(run.sttyAfter, run.sttyBefore);
}

// Ctrl-C while the run is held at its callers log (the test's pipe, held
// open): "^C" once at the cursor, a line end, exit 255, the terminal as it was.
TEST_F(ScreenInTmux, CtrlCShowsOneCaretCAndPutsTheTerminalBack) {
    Board board;
    board.Standard("");
    const HeldStep held(board, kHoldAtCallersLog);
    ASSERT_TRUE(held.Made());
    int writer = open(held.Pipe().c_str(), O_RDWR);  // the run's open does not wait, its read does
    ASSERT_GE(writer, 0);
    bool waiting = false;
    PaneRun run = RunInPane(board, ShellLines(1, 3), [&](const TmuxPane& tmux) {
        waiting = tmux.WaitForText("Reading Callers log");
        tmux.SendKeys("C-c");
    });
    close(writer);
    ASSERT_TRUE(waiting) << "the run never reached the callers log";
    ASSERT_EQ(run.status, 255);
    const Pane& p = run.pane;
    std::string all = p.All();
    EXPECT_EQ(all.find("^C"), all.rfind("^C")) << all;
    ExpectSpan(p, 3, 7, "^CSearching entries in callers log...", kWhite, kBlue);
    // The sysop's line below the screen, once the terminal is put back.
    ExpectSpan(p, 1, 8, "zephr: stopped by a user break", -1, -1);
    EXPECT_EQ(p.cursorColumn, 1);
    EXPECT_EQ(p.cursorRow, 9);
    ExpectPaneShowsModel(p, run.screen, 7);
    EXPECT_EQ(run.sttyAfter, run.sttyBefore);
}

}  // namespace
}  // namespace zephr::test

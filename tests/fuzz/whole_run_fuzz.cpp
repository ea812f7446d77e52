// Whole runs of the real program on boards made of the fuzzer's bytes.
// Each input is one run of the binary of this build (sanitizers on) in a
// scratch board: it ends with 0, or with 106 for a bad number on line 3,
// and every file it leaves is exactly what the rules give: the selection
// file, both bulletins (23 lines, the ANSI one closed by its colour reset),
// the notices and the personal files.
//
// The input, in sections: a head of four lines (board name, excluded name,
// the number of line 3, four flag characters), the callers log, the user
// file, the ANSI template and the ASCII template (each event's template is
// that text followed by a digit of its own). The paths of the configuration
// are fixed, so no input reaches a file outside the board.
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/support.h"

namespace zephr::fuzz {
namespace {

// A macro rather than a constant, so that it joins neighbouring string literals at compile time;
// kBar is a std::string so that a chain of + starting from it builds strings.
#define ESC "\x1B"
const std::string kBar = "\xB3";

std::string gBoard;  // the board directory, made anew for each input

// A field that stays one line of ZEPHR.CFG: no line end, no end mark.
std::string Sanitised(const std::string& field) {
    // A line end left in a field would push the later settings down a line, and the fixed file
    // names would no longer stand where the program looks for them.
    std::string kept;
    for (char c : field)
        if (c != '\r' && c != '\n' && c != '\x1A') kept += c;
    return kept;
}

// One input as the files to write, together with what the checks need to know of it. boardName,
// excluded and badNumber come from ReadConfigModel, not from the raw head, so that they follow the
// configuration's own line rule, such as a leading byte-order mark being passed over.
struct Board {
    std::string config, log, users, ansiTemplate, asciiTemplate;
    std::string boardName, excluded;  // as the program reads them
    bool flags[4];
    bool badNumber;
};

// Sections and head lines the input lacks come out of Split empty, so any input, even an empty
// one, makes a board.
Board MakeBoard(const std::string& input) {
    std::vector<std::string> sections = Split(input, kSectionMarker, 5);
    std::vector<std::string> head = Split(sections[0], "\n", 4);
    Board b;
    std::string flagText = Sanitised(head[3]);
    std::vector<std::string> lines = {Sanitised(head[0]), Sanitised(head[1]), Sanitised(head[2]),
                                      "LAST.BBS",         "LAST.ANS",         "BBS"};
    // A flag character that is not there becomes "N": a fourth head line of "YN" gives the lines
    // Y, N, N, N.
    for (size_t i = 0; i < 4; ++i)
        lines.push_back(i < flagText.size() ? flagText.substr(i, 1) : "N");
    lines.push_back("NOTICE.ANS");
    lines.push_back("NOTICE.BBS");
    b.config = JoinLines(lines);
    ConfigModel model = ReadConfigModel(b.config);
    b.badNumber = model.badNumber;
    b.boardName = model.lines[0];
    b.excluded = model.lines[1];
    // Six lines stand before the flags, so flag i is lines[6 + i]; it switches the event
    // kEvents[i].
    for (size_t i = 0; i < 4; ++i) b.flags[i] = FlagOn(lines[6 + i]);
    b.log = sections[1];
    b.users = sections[2];
    b.ansiTemplate = sections[3];
    b.asciiTemplate = sections[4];
    return b;
}

// code is looked for in the last session's second line, asciiWords stand between name and date in
// both notices despite the name, and base names the template files.
struct Event {
    const char* code;
    const char* asciiWords;
    const char* base;
};
// The order matters: the index picks the flag of the board and the digit at the template's end,
// and notices are expected in this order.
const Event kEvents[] = {
    {"DR1", " dropped carrier on ", "ZEPHRDRP"},
    {"NU1", " first called @BOARDNAME@ on ", "ZEPHRNEW"},
    {"UL1", " uploaded file(s) on ", "ZEPHRUPL"},
    {"PA1", " entered bad password on ", "ZEPHRPWD"},
};

// The digit makes the four templates differ, so a delivery of the wrong one shows. When the text
// holds a byte 26, the digit lies behind it and is not delivered.
std::string TemplateOf(const std::string& text, size_t event) {
    return text + std::to_string(event);
}

// Removing the old board first keeps files of the previous input out of the checks. DISPLAY is
// made even though it may stay empty, because DisplayFiles throws on a directory that does not
// exist.
void WriteBoard(const Board& b) {
    RemoveAll(gBoard);
    WriteFile(gBoard + "/ZEPHR.CFG", b.config);
    WriteFile(gBoard + "/BBS/MWORK/CALLERS.LOG", b.log);
    WriteFile(gBoard + "/BBS/MWORK/USERS.DAT", b.users);
    std::filesystem::create_directories(gBoard + "/BBS/DISPLAY");
    for (size_t i = 0; i < 4; ++i) {
        WriteFile(gBoard + "/" + kEvents[i].base + ".ANS", TemplateOf(b.ansiTemplate, i));
        WriteFile(gBoard + "/" + kEvents[i].base + ".BBS", TemplateOf(b.asciiTemplate, i));
    }
}

// Runs the binary in the board; the exit status, or 128 + signal. Spawned
// rather than forked: copying the fuzzer's address space costs more than the run.
int RunProgram(std::string& output) {
    // Beside the board, not in it, so the captured output is never among the run's own files;
    // O_TRUNC empties it for each run.
    std::string outPath = gBoard + ".out";
    // The actions run in the order they are added: the output file is opened before the change of
    // directory. Descriptor 2 is left alone, so error messages reach the fuzzer's own standard
    // error.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, gBoard.c_str());
    // This is the child's whole environment, which is why ASAN_OPTIONS has to be handed on by
    // name. The clock is pinned to the moment that Expect writes into its sentences; change both
    // together.
    std::vector<std::string> settings = {"ZEPHR_TEST_CLOCK=1995-03-03 21:05"};
    if (const char* asan = getenv("ASAN_OPTIONS"))
        settings.push_back(std::string("ASAN_OPTIONS=") + asan);
    std::vector<char*> env;
    // These pointers lead into the strings of settings, so settings must be complete before this
    // loop and must live until posix_spawn returns.
    for (std::string& setting : settings) env.push_back(setting.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(ZEPHR_FUZZ_BINARY), nullptr};
    // A session of its own: the run finds no terminal to draw on.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    int spawned = posix_spawn(&child, ZEPHR_FUZZ_BINARY, &actions, &attributes, argv, env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    FUZZ_CHECK(spawned == 0, "cannot start the program");
    int status = 0;
    // The fuzzer's own timer signals may interrupt the wait.
    while (waitpid(child, &status, 0) < 0) FUZZ_CHECK(errno == EINTR, "waiting for the run");
    output = ReadFile(outPath);
    // A death by signal gives 129 or more, so it can be mistaken for neither of the accepted
    // results, 0 and 106.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A count of zero or less gives no blanks, so a text wider than its column stands uncut and pushes
// the rest of the row along.
std::string Blanks(int count) {
    return std::string(count > 0 ? static_cast<size_t>(count) : 0, ' ');
}

// Lines 3 to 6 and 22 to 23 never change: taken from the checked sample.
std::string FixedLines(const std::string& file, int from, int to) {
    size_t start = 0;
    for (int i = 1; i < from; ++i) start = file.find("\r\n", start) + 2;
    size_t end = start;
    for (int i = from; i <= to; ++i) end = file.find("\r\n", end) + 2;
    return file.substr(start, end - start);
}

// Read at the first call and kept for all later inputs. By then the process has entered the
// scratch directory, so a relative fixture path would be looked up from there.
const std::string& GoldenAscii() {
    static const std::string bytes = ReadFile(ZEPHR_FUZZ_FIXTURES "/faults/LAST.BBS");
    return bytes;
}
const std::string& GoldenAnsi() {
    static const std::string bytes = ReadFile(ZEPHR_FUZZ_FIXTURES "/faults/LAST.ANS");
    return bytes;
}

// Rows are numbered downwards in two digits: row 1 shows 15, row 7 shows 09 and row 15 shows 01.
std::string NumberText(int r) {
    return (16 - r < 10 ? "0" : "") + std::to_string(16 - r);
}

// What callers typed, as the bulletins and notices show it: controls as '?'.
std::string Shown(std::string text) {
    // One byte replaces one byte, so the column widths stay right. Without the cast, bytes from
    // 128 up would be negative where char is signed, and would turn into '?' too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == '\x7F') c = '?';
    return text;
}

// Works on a copy: Expect still needs the raw name of the last row to search the user file.
RowModel ShownRow(RowModel row) {
    row.name = Shown(row.name);
    row.onTime = Shown(row.onTime);
    row.offTime = Shown(row.offTime);
    row.speed = Shown(row.speed);
    return row;
}

// The name is filled up on the right to 30 bytes and the speed on the left to 7; the six marks
// follow in the order of the loop below.
std::string AsciiRow(int r, const RowModel& row) {
    std::string line = kBar + " " + NumberText(r) + " " + kBar + " " + row.name +
                       Blanks(30 - static_cast<int>(row.name.size())) + kBar + " " + row.onTime +
                       " " + kBar + " " + row.offTime + " " + kBar +
                       Blanks(7 - static_cast<int>(row.speed.size())) + row.speed + " " + kBar;
    for (bool mark : {row.nu, row.dl, row.ul, row.me, row.dr, row.ch})
        line += (mark ? "\xFE" : " ") + kBar;
    return line + "\r\n";
}

// The name's colour goes round with the row number: row 1 takes 34, row 2 takes 35, row 3 takes
// 33, and so on. Padding counts the text alone, not the escapes.
std::string AnsiRow(int r, const RowModel& row) {
    std::string line = kBar + ESC "[44;1;34m " + NumberText(r) + " " ESC "[37;1;40m" + kBar +
                       ESC "[44;1;" + std::to_string(33 + r % 3) + "m " + row.name +
                       Blanks(30 - static_cast<int>(row.name.size())) + ESC "[37;1;40m" + kBar +
                       ESC "[44;36;1m " + row.onTime + " " ESC "[37;40;1m" + kBar +
                       ESC "[44;37;1m" + " " + row.offTime + " " ESC "[37;40;1m" + kBar +
                       ESC "[44;32;1m" + Blanks(7 - static_cast<int>(row.speed.size())) +
                       row.speed + " " ESC "[37;1;40m" + kBar;
    // off is written only after a set mark; an unset cell is the same blank with the same escapes
    // in all six columns.
    struct Cell {
        bool set;
        const char* on;
        const char* off;
    } cells[] = {{row.nu, ESC "[44m", ESC "[40m"},       {row.dl, ESC "[44m", ESC "[40m"},
                 {row.ul, ESC "[44m", ESC "[40m"},       {row.me, ESC "[44m", ESC "[40m"},
                 {row.dr, ESC "[44;31m", ESC "[40;37m"}, {row.ch, ESC "[44;32m", ESC "[40;37m"}};
    for (const Cell& c : cells)
        line += (c.set ? std::string(c.on) + "\xFE" + c.off : std::string(ESC "[44m " ESC "[40m")) +
                kBar;
    return line + "\r\n";
}

// Counts CR LF line ends; false when a CR stands alone.
bool CountLines(const std::string& file, size_t& lines) {
    // A lone LF is neither counted nor refused, and bytes after the last CR LF are no line, so the
    // ANSI bulletin's closing escape does not make a 24th.
    lines = 0;
    for (size_t at = file.find('\r'); at != std::string::npos; at = file.find('\r', at + 1)) {
        if (at + 1 >= file.size() || file[at + 1] != '\n') return false;
        ++lines;
    }
    return true;
}

struct Expected {
    std::string temp2, ascii, ansi, ansiNotice, asciiNotice;
    std::string personalNumber, personalAnsi, personalAscii;  // number empty: no delivery
};

// Works out every file of a finished run from the models alone: the log becomes pairs of lines,
// the pairs become rows, and the last row decides the notices and deliveries.
Expected Expect(const Board& b) {
    Expected e;
    std::vector<std::string> kept = SelectModel(ExtractModel(CallersLogAsRead(b.log)), b.excluded);
    e.temp2 = JoinLines(kept);
    // The bulletin shows the last 15 pairs: with 34 lines kept, 4 are skipped. With fewer than 30
    // lines the lower rows stay empty, row 15 among them, so lastOff is empty and no event is
    // found.
    size_t skip = kept.size() > 30 ? kept.size() - 30 : 0;
    auto lineAt = [&](size_t i) { return i < kept.size() ? kept[i] : std::string(); };

    e.ascii = "@CLS@@MOREOFF@\r\n" + Cut255("   Zephrandolin v2.1 for " + b.boardName) + "\r\n" +
              FixedLines(GoldenAscii(), 3, 6);
    // The cut counts the escapes before the name: 215 bytes of it fit here, against 230 in the
    // ASCII title. The reset and the line end come after the cut and are never lost.
    e.ansi = "@CLS@@MOREOFF@\r\n" +
             Cut255(ESC "[33;1;44m   Zephrandolin v2.1 for " ESC "[32m" + b.boardName) +
             ESC "[37;0;1;40m\r\n" + FixedLines(GoldenAnsi(), 3, 6);
    RowModel last{};
    std::string lastOff;
    for (int r = 1; r <= 15; ++r) {
        std::string first = lineAt(skip + 2 * (r - 1)), second = lineAt(skip + 2 * (r - 1) + 1);
        RowModel row = CutRowModel(first, second);
        e.ascii += AsciiRow(r, ShownRow(row));
        e.ansi += AnsiRow(r, ShownRow(row));
        last = row;
        lastOff = second;
    }
    e.ascii += FixedLines(GoldenAscii(), 22, 23);
    e.ansi += FixedLines(GoldenAnsi(), 22, 23) + ESC "[0;37;40m";

    std::string name = last.name;
    // Positions count from 1, so this takes away the last byte of the name.
    Delete(name, static_cast<int>(name.size()), 1);
    std::string heading = "Message from Zephrandolin v2.1 " + std::string(24, '\xC4') + "\xFE";
    std::string rule = std::string(55, '\xC4') + "\xFE";
    std::string when = "03/03/1995 at 21:05.";
    // An empty name is not looked up, as it would be found in any name area. Record 0 stops only
    // the delivery; the notice is still expected.
    int32_t record = name.empty() ? 0 : FindUserModel(b.users, name);
    // One line may hold several codes; each enabled event then adds its own block to the notices
    // and to the personal files.
    for (size_t i = 0; i < 4; ++i) {
        if (!b.flags[i] || !Contains(lastOff, kEvents[i].code)) continue;
        e.ansiNotice += JoinLines(
            {"@CLS@", ESC "[1;37m" + heading,
             Cut255(ESC "[32;1m " + Shown(name) + ESC "[33m" + kEvents[i].asciiWords + when),
             ESC "[1;37m" + rule, "@MORE@"});
        e.asciiNotice += JoinLines(
            {"@CLS@", heading, Cut255(Shown(name) + kEvents[i].asciiWords + when), rule, "@MORE@"});
        if (record == 0) continue;
        e.personalNumber = std::to_string(record);
        // WriteBoard leaves DISPLAY empty and these blocks hold no byte 26, so appending is plain
        // joining here, with no end mark to cut away.
        e.personalAnsi +=
            "@CLS@\r\n@BREAKOFF@\r\n" + TemplateContent(TemplateOf(b.ansiTemplate, i));
        e.personalAscii +=
            "@CLS@\r\n@BREAKOFF@\r\n" + TemplateContent(TemplateOf(b.asciiTemplate, i));
    }
    return e;
}

std::vector<std::string> DisplayFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(gBoard + "/BBS/DISPLAY"))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order; sorted, the names can be compared with the expected
    // list, where .ANS stands before .BBS.
    std::sort(names.begin(), names.end());
    return names;
}

void CheckStopped(const std::string& output) {
    // rfind from position 0 tests only the start of the output; what follows "at" is left open.
    FUZZ_CHECK(output.rfind("Runtime error 106 at ", 0) == 0, "stop message: " + output);
    for (const char* name :
         {"TEMP1.ZPH", "TEMP2.ZPH", "LAST.BBS", "LAST.ANS", "NOTICE.ANS", "NOTICE.BBS"})
        FUZZ_CHECK(ReadFile(gBoard + "/" + name) == kMissing,
                   std::string(name) + " written before the stop");
    FUZZ_CHECK(DisplayFiles().empty(), "a personal file written before the stop");
}

// ReadFile gives kMissing for an absent file, so passing kMissing as expected checks that the file
// is not there.
void CheckFile(const std::string& name, const std::string& expected) {
    FUZZ_CHECK(ReadFile(gBoard + "/" + name) == expected, name + " differs from the rules");
}

// The checks of shape come before the exact comparisons: they do not depend on the row and notice
// models, and their messages say more than "differs".
void CheckFinished(const Board& b, const std::string& output) {
    FUZZ_CHECK(output.empty(), "standard output: " + output);
    Expected e = Expect(b);
    size_t lines = 0;
    std::string ascii = ReadFile(gBoard + "/LAST.BBS"), ansi = ReadFile(gBoard + "/LAST.ANS");
    FUZZ_CHECK(CountLines(ascii, lines) && lines == 23,
               "the ASCII bulletin has " + std::to_string(lines) + " lines in " +
                   std::to_string(ascii.size()) + " bytes");
    FUZZ_CHECK(CountLines(ansi, lines) && lines == 23, "the ANSI bulletin has " +
                                                           std::to_string(lines) + " lines in " +
                                                           std::to_string(ansi.size()) + " bytes");
    // The closing escape is 10 bytes long. The size is tested first because compare would throw on
    // a start position past the end.
    FUZZ_CHECK(ansi.size() >= 10 && ansi.compare(ansi.size() - 10, 10, ESC "[0;37;40m") == 0,
               "the ANSI bulletin lacks its closing escape");
    std::string temp2 = ReadFile(gBoard + "/TEMP2.ZPH");
    FUZZ_CHECK(WellFormedLines(temp2, &lines) && lines % 2 == 0,
               "TEMP2.ZPH is not whole pairs of lines");
    CheckFile("TEMP1.ZPH", kMissing);
    CheckFile("TEMP2.ZPH", e.temp2);
    CheckFile("LAST.BBS", e.ascii);
    CheckFile("LAST.ANS", e.ansi);
    CheckFile("NOTICE.ANS", e.ansiNotice);
    CheckFile("NOTICE.BBS", e.asciiNotice);
    std::vector<std::string> expectedDisplay;
    // Without a delivery the expected list stays empty, so any file in DISPLAY fails the last
    // check.
    if (!e.personalNumber.empty()) {
        expectedDisplay = {e.personalNumber + ".ANS", e.personalNumber + ".BBS"};
        CheckFile("BBS/DISPLAY/" + expectedDisplay[0], e.personalAnsi);
        CheckFile("BBS/DISPLAY/" + expectedDisplay[1], e.personalAscii);
    }
    FUZZ_CHECK(DisplayFiles() == expectedDisplay, "unexpected files in DISPLAY");
}

}  // namespace
}  // namespace zephr::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zephr::fuzz::gBoard = zephr::fuzz::EnterScratchDirectory("whole_run") + "/board";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zephr::fuzz;
    Board board = MakeBoard(std::string(reinterpret_cast<const char*>(data), size));
    WriteBoard(board);
    std::string output;
    int status = RunProgram(output);
    // Checked before any file is compared, so a crash is reported by its status and not as a
    // difference in some file.
    FUZZ_CHECK(status == (board.badNumber ? 106 : 0), "exit status " + std::to_string(status));
    if (board.badNumber)
        CheckStopped(output);
    else
        CheckFinished(board, output);
    return 0;
}

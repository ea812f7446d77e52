// Whole runs of the real binary with one file call made to fail, to come up
// short or to return 0, each call of a normal run in turn, through the
// preloaded interposer. A run stops with the DOS code of the error, or
// finishes as a normal run does when the error is one to try again (EINTR)
// or the program completes the write itself; either way every file of the
// board keeps what it held or holds a prefix of what a normal run leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/text_handle.h"
#include "tests/support/board.h"
#include "tests/support/fault_board.h"

namespace zephr::test {
namespace {

// Old notices and personal files, so that appends matter. Two of them end
// with a Ctrl-Z, which the append cuts off first.
const std::string kOldAnsiNotice = "\x1B[36mOld notice\r\n\x1A";
const std::string kOldAsciiNotice = "Old notice\r\n";
const std::string kOldAnsiPersonal = "\x1B[37mOld greeting\r\n";
const std::string kOldAsciiPersonal = "Old greeting\r\n\x1A";

std::string ThreeHundredLines() {
    std::string text;
    for (int i = 1; i <= 300; ++i) text += "Old notice line " + std::to_string(i) + "\r\n";
    return text;
}

enum class Variant {
    Standard,
    LongAsciiNotice,
    LowerCaseAsciiNotice,
    ReadOnlyAsciiNotice,
    ReadOnlyConfig,
    ReportOnce,
    CallersJson,
    Resumed
};

// The JSON file of line 14 as an earlier run left it.
const std::string kOldJson = "{\"version\": 1, \"callers\": []}\n";

// A run on the log without its last call leaves the checkpoint that the
// run on the whole log goes on from; the other files are set up again.
void LeaveCheckpointBeforeLastCall(const Board& board) {
    const std::string log = FaultGolden("CALLERS.LOG");
    board.Write("BBS/MWORK/CALLERS.LOG", log.substr(0, log.rfind(std::string(40, '*'))));
    const Files before = FileTree(board.Dir());
    ASSERT_EQ(Board::Finish(board.Start({})).status, 0);
    ASSERT_TRUE(board.Exists(kCheckpoint));
    for (const auto& [path, bytes] : before)
        if (path != "TEMP2.ZPH") board.Write(path, bytes);
    board.Write("BBS/MWORK/CALLERS.LOG", log);
}

// Sixteen callers besides the sysop; the last one was new, gave a bad
// password, uploaded and dropped carrier, so all four events fire. An old
// selection and ASCII bulletin are there to be rewritten; the ANSI bulletin
// and TEMP1.ZPH are made by the run.
void SetUpBoard(const Board& board, Variant variant) {
    std::vector<std::string> config = FaultConfigLines();
    if (variant == Variant::ReportOnce) {
        // Each call reported once: the call reported last time is another one.
        config.push_back("Y");
        board.Write("ZEPHRLST.ZPH", "EVE ADAMS logged on\r\nEVE ADAMS logged off\r\n");
    }
    if (variant == Variant::CallersJson) {
        config.push_back("N");
        config.push_back("LASTCALL.JSN");
        board.Write("LASTCALL.JSN", kOldJson);
    }
    SetUpFaultBoard(board, config);
    board.Write("NOTICE.ANS", kOldAnsiNotice);
    // A board copied from DOS may hold its names in lower case.
    const std::string asciiNotice =
        variant == Variant::LowerCaseAsciiNotice ? "notice.bbs" : "NOTICE.BBS";
    board.Write(asciiNotice,
                variant == Variant::LongAsciiNotice ? ThreeHundredLines() : kOldAsciiNotice);
    if (variant == Variant::ReadOnlyAsciiNotice) chmod(board.Path(asciiNotice).c_str(), 0444);
    if (variant == Variant::ReadOnlyConfig) chmod(board.Path("ZEPHR.CFG").c_str(), 0444);
    board.Write("BBS/DISPLAY/3.ANS", kOldAnsiPersonal);
    board.Write("BBS/DISPLAY/3.BBS", kOldAsciiPersonal);
    board.Write("TEMP2.ZPH", "old selection\r\n");
    board.Write("LAST.BBS", "old bulletin\r\n");
    if (variant == Variant::Resumed) LeaveCheckpointBeforeLastCall(board);
}

// One numbered file call of a run, as the interposer traces it.
struct Call {
    long number = 0;
    std::string name;  // open, read, write, close, lseek, fstat, ...
    long size = 0;     // bytes asked for by a read or write
    std::string path;
    std::string fault;  // fail, short, zero or empty
    bool operator==(const Call& o) const {
        return number == o.number && name == o.name && size == o.size && path == o.path;
    }
};

std::vector<Call> ParseCalls(const std::string& trace) {
    std::vector<Call> calls;
    size_t start = 0;
    while (start < trace.size()) {
        size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        std::string line = trace.substr(start, end - start);
        start = end + 1;
        Call call;
        char name[32] = {};
        int used = 0;
        if (sscanf(line.c_str(), "%ld %31s %ld %n", &call.number, name, &call.size, &used) < 3)
            continue;
        call.name = name;
        call.path = line.substr(static_cast<size_t>(used));
        for (const char* mark : {" fail", " short", " zero"}) {
            std::string m = mark;
            if (call.path.size() > m.size() &&
                call.path.compare(call.path.size() - m.size(), m.size(), m) == 0) {
                call.fault = m.substr(1);
                call.path.resize(call.path.size() - m.size());
            }
        }
        calls.push_back(call);
    }
    return calls;
}

std::string Describe(const Call& c) {
    return "call " + std::to_string(c.number) + " (" + c.name +
           (c.size ? " " + std::to_string(c.size) : "") + " " + c.path + ")";
}

// What the interposer is told for one run.
struct Fault {
    std::string kind = "fail";  // fail, short, zero, shortthenfail, randomshort
    std::string error = "EIO";
    long at = 0;  // 0: no fault
    std::string path;
    std::string calls;
    unsigned seed = 0;
};

std::vector<std::string> Environment(const Fault& f, const std::string& tracePath) {
    // The sanitizer runtime must come first among the libraries unless told otherwise.
    const char* asan = getenv("ASAN_OPTIONS");
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + ZEPHR_FAULT_LIBRARY,
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
            "verify_asan_link_order=0",
        "ZEPHR_FAULT_COUNT_FILE=" + tracePath,
        "ZEPHR_FAULT_KIND=" + f.kind,
        "ZEPHR_FAULT_ERRNO=" + f.error,
        "ZEPHR_FAULT_AT=" + std::to_string(f.at),
        "ZEPHR_FAULT_SEED=" + std::to_string(f.seed),
    };
    if (!f.path.empty()) env.push_back("ZEPHR_FAULT_PATH=" + f.path);
    if (!f.calls.empty()) env.push_back("ZEPHR_FAULT_OPS=" + f.calls);
    return env;
}

struct Outcome {
    RunResult run;
    Files files;
    std::vector<Call> calls;
};

// A run on a board of its own, started beside others and finished later.
class Pending {
  public:
    Pending(Variant variant, const Fault& fault) : board_(std::make_unique<Board>()) {
        SetUpBoard(*board_, variant);
        tracePath_ = board_->Dir() + ".calls";
        std::vector<std::string> env = Environment(fault, tracePath_);
        started_ = board_->Start(env);
    }
    Outcome Finish() {
        Outcome o;
        o.run = Board::Finish(started_);
        o.files = FileTree(board_->Dir());
        o.calls = ParseCalls(ReadFileBytes(tracePath_));
        unlink(tracePath_.c_str());
        return o;
    }

  private:
    std::unique_ptr<Board> board_;
    std::string tracePath_;
    Board::Started started_;
};

Outcome RunOne(Variant variant, const Fault& fault) {
    return Pending(variant, fault).Finish();
}

// Runs every fault, a few side by side, and hands each outcome over in order.
void RunAll(Variant variant, const std::vector<Fault>& faults,
            const std::function<void(size_t, const Outcome&)>& check) {
    constexpr size_t kLanes = 4;
    std::deque<std::unique_ptr<Pending>> running;
    size_t next = 0, done = 0;
    while (done < faults.size()) {
        while (next < faults.size() && running.size() < kLanes)
            running.push_back(std::make_unique<Pending>(variant, faults[next++]));
        Outcome o = running.front()->Finish();
        running.pop_front();
        check(done++, o);
    }
}

// A normal run on a fresh board: its files before and after, and its calls.
struct Reference {
    Files before;
    Files after;
    std::vector<Call> calls;
};

const Reference& Normal(Variant variant) {
    static std::map<Variant, Reference> cache;
    auto found = cache.find(variant);
    if (found != cache.end()) return found->second;
    Reference ref;
    {
        Board board;
        SetUpBoard(board, variant);
        ref.before = FileTree(board.Dir());
    }
    Outcome o = RunOne(variant, Fault{});
    ref.after = o.files;
    ref.calls = o.calls;
    EXPECT_EQ(o.run.status, 0);
    EXPECT_EQ(o.run.output, "");
    return cache[variant] = ref;
}

bool IsPrefix(const std::string& part, const std::string& whole) {
    return part != kMissing && whole != kMissing && part.size() <= whole.size() &&
           whole.compare(0, part.size(), part) == 0;
}

// Whole lines of `whole` from one of its lines on, as a resumed run's
// session file holds the calls after its checkpoint.
bool IsLinesOf(const std::string& part, const std::string& whole) {
    if (part == kMissing || part.empty()) return false;
    for (size_t at = whole.find(part); at != std::string::npos; at = whole.find(part, at + 1))
        if (at == 0 || whole[at - 1] == '\n') return true;
    return false;
}

size_t CommonLength(const std::string& a, const std::string& b) {
    if (a == kMissing || b == kMissing) return 0;
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
    return n;
}

// A few bytes as printable text: code page 437 glyphs, control bytes escaped.
std::string Excerpt(const std::string& bytes, size_t at) {
    std::string out;
    for (size_t i = at; i < bytes.size() && i < at + 40; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += c < 32 || c == 127 ? std::string(escaped) : Cp437ToUtf8(std::string(1, bytes[i]));
    }
    return out;
}

// Where two byte strings part, for a failure message of sensible size.
std::string Difference(const std::string& seen, const std::string& expected) {
    if (seen == kMissing || expected == kMissing) return seen == kMissing ? "missing" : "present";
    size_t at = CommonLength(seen, expected);
    return std::to_string(seen.size()) + " bytes instead of " + std::to_string(expected.size()) +
           ", from " + std::to_string(at) + " \"" + Excerpt(seen, at) + "\" instead of \"" +
           Excerpt(expected, at) + "\"";
}

std::string Seen(const Files& files, const std::string& path) {
    auto found = files.find(path);
    return found == files.end() ? kMissing : found->second;
}

// A run that finished: exactly a normal run's files.
std::string CheckComplete(const Files& seen, const Reference& ref) {
    Files all = ref.after;
    for (const auto& [path, bytes] : seen) all.emplace(path, kMissing);
    std::string wrong;
    for (const auto& [path, expected] : all) {
        std::string actual = Seen(seen, path);
        if (actual != expected) wrong += " " + path + ": " + Difference(actual, expected) + ";";
    }
    return wrong;
}

// The notices and the personal files; the other outputs are rewritten.
bool Appended(const std::string& path) {
    return path == "NOTICE.ANS" || path == "NOTICE.BBS" || path == "notice.bbs" ||
           path.rfind("BBS/DISPLAY/", 0) == 0;
}

// A run that stopped: every file as it was, or on its way to what a normal
// run leaves: inputs unchanged, rewritten files a prefix of their new
// bytes, appended files their old bytes (less a closing Ctrl-Z) and a
// prefix of what is appended, TEMP1.ZPH missing or a prefix of its whole
// form (from the checkpoint's call on where the run resumed), the JSON file
// and the checkpoint whole, old or new, and nothing else.
std::string CheckStopped(const Files& seen, const Reference& ref) {
    static const std::string kTemp1 = FaultGolden("TEMP1.ZPH");
    std::map<std::string, bool> paths;
    for (const Files* files : {&seen, &ref.before, &ref.after})
        for (const auto& [path, bytes] : *files) paths[path] = true;
    paths["TEMP1.ZPH"] = true;
    std::string wrong;
    for (const auto& [path, unused] : paths) {
        std::string actual = Seen(seen, path), before = Seen(ref.before, path),
                    after = Seen(ref.after, path);
        bool fine;
        if (path == "TEMP1.ZPH")
            fine = actual == before || IsPrefix(actual, kTemp1) || IsLinesOf(actual, kTemp1);
        else if (path == kCheckpointDraft)  // left where even its erasing failed
            fine = actual == kMissing || IsPrefix(actual, Seen(ref.after, kCheckpoint));
        else if (path == kCheckpoint)  // erased before the work files change, put back whole
            fine = actual == kMissing || actual == before || actual == after;
        else if (path == "LASTCALL.JSN")
            fine = actual == before || actual == after;  // replaced whole or not at all
        else if (before == after)
            fine = actual == before;  // an input
        else if (Appended(path))
            fine = actual == before ||
                   (IsPrefix(actual, after) && actual.size() >= CommonLength(before, after));
        else
            fine = actual == before || IsPrefix(actual, after);
        if (!fine) {
            std::string bound = path == "TEMP1.ZPH" ? kTemp1 : after;
            wrong += " " + path + ": " + (before == after ? "input changed, " : "") +
                     Difference(actual, bound) + ";";
        }
    }
    return wrong;
}

// Standard output: empty, or one stop line "Runtime error NNN at F:L."
// whose code is the exit status.
std::string CheckOutput(const RunResult& run) {
    const std::string& out = run.output;
    if (run.status == 0) return out.empty() ? "" : " output \"" + Excerpt(out, 0) + "...\";";
    char code[8];
    snprintf(code, sizeof code, "%03d", run.status % 1000);
    const std::string head = std::string("Runtime error ") + code + " at ";
    bool fine = out.size() > head.size() + 3 && out.compare(0, head.size(), head) == 0 &&
                out.compare(out.size() - 3, 3, ".\r\n") == 0;
    if (fine) {
        std::string place = out.substr(head.size(), out.size() - head.size() - 3);
        size_t colon = place.rfind(':');
        fine = colon != std::string::npos && colon > 0 && colon + 1 < place.size() &&
               place.find_first_of("\r\n") == std::string::npos &&
               place.find_first_not_of("0123456789", colon + 1) == std::string::npos;
    }
    return fine ? ""
                : " output \"" + Excerpt(out, 0) + "...\" for status " +
                      std::to_string(run.status) + ";";
}

// The calls before the fault are a normal run's, and the fault hit the call it was meant for.
std::string CheckFaultHit(const Outcome& o, const Reference& ref, const Call& target,
                          const char* mark) {
    size_t index = static_cast<size_t>(target.number - 1);
    if (o.calls.size() <= index)
        return " the run made only " + std::to_string(o.calls.size()) + " calls;";
    for (size_t i = 0; i < index; ++i)
        if (!(o.calls[i] == ref.calls[i]))
            return " " + Describe(o.calls[i]) + " where a normal run made " +
                   Describe(ref.calls[i]) + ";";
    if (!(o.calls[index] == target) || o.calls[index].fault != mark)
        return " the fault hit " + Describe(o.calls[index]) + " [" + o.calls[index].fault + "];";
    return "";
}

// Everything about one run; empty when all holds.
// A run that ended 0 left a normal run's files; one that stopped, prefixes.
std::string Check(const Outcome& o, const Reference& ref, int status) {
    std::string wrong;
    if (o.run.status != status)
        wrong +=
            " exit " + std::to_string(o.run.status) + " instead of " + std::to_string(status) + ";";
    wrong += CheckOutput(o.run);
    wrong += o.run.status == 0 ? CheckComplete(o.files, ref) : CheckStopped(o.files, ref);
    return wrong;
}

// Failures of a table of runs: the first few in full, and how many of each call went wrong.
class Problems {
  public:
    void Add(const Call& call, const std::string& what, const std::string& wrong) {
        ++runs_[call.name];
        if (wrong.empty()) return;
        ++wrong_[call.name];
        if (++count_ <= kShown) text_ += "\n  " + what + ":" + wrong;
    }
    std::string Text() const {
        if (count_ == 0) return "";
        std::string text = text_;
        if (count_ > kShown) text += "\n  ... and " + std::to_string(count_ - kShown) + " more";
        for (const auto& [name, wrong] : wrong_)
            text += "\n  " + name + ": " + std::to_string(wrong) + " of " +
                    std::to_string(runs_.at(name)) + " runs wrong";
        return text;
    }

  private:
    static constexpr int kShown = 12;
    int count_ = 0;
    std::string text_;
    std::map<std::string, int> runs_, wrong_;
};

int DosCode(const std::string& error) {
    static const std::map<std::string, int> kCodes = {{"EIO", 162},         {"ENOSPC", 101},
                                                      {"EACCES", 5},        {"EINTR", 0},
                                                      {"ENETUNREACH", 162}, {"ECONNRESET", 162}};
    return kCodes.at(error);
}

// Calls that only answer a question on the way to a file operation (is the
// name there, is it read-only, is it a device). Once taken, wrongly, for an
// answer when they failed; each group has a strict sweep of its own.
struct Question {
    const char* test;
    std::vector<std::string> calls;
    bool interruptOnly;  // only an EINTR
};

const std::vector<Question> kQuestions = {
    {"AFailedLstatStopsTheRun", {"lstat"}, false},
    {"AFailedDirectoryListingStopsTheRun", {"opendir", "readdir"}, false},
    {"AFailedClosedirStopsTheRun", {"closedir"}, false},
    {"AFailedStatStopsTheRun", {"stat"}, false},
    {"AFailedFstatStopsTheRun", {"fstat"}, false},
    {"AnInterruptedLseekIsTriedAgain", {"lseek"}, true},
};

// Faults on a given set of calls of the normal run, each checked against
// the status it must end with.
// Each run is judged against the variant's normal run, or against the one given.
void Sweep(Variant variant, const std::vector<Call>& targets, const Fault& pattern,
           const char* mark, int status, Problems& problems, const Reference* against = nullptr) {
    const Reference& ref = against != nullptr ? *against : Normal(variant);
    std::vector<Fault> faults;
    for (const Call& target : targets) {
        Fault f = pattern;
        f.at = target.number;
        faults.push_back(f);
    }
    RunAll(variant, faults, [&](size_t i, const Outcome& o) {
        std::string wrong = CheckFaultHit(o, ref, targets[i], mark) + Check(o, ref, status);
        problems.Add(targets[i], pattern.kind + " " + pattern.error + " on " + Describe(targets[i]),
                     wrong);
    });
}

std::vector<Call> CallsOf(const Reference& ref, const std::function<bool(const Call&)>& wanted) {
    std::vector<Call> calls;
    for (const Call& c : ref.calls)
        if (wanted(c)) calls.push_back(c);
    return calls;
}

bool AnyCall(const Call&) {
    return true;
}
bool Write(const Call& c) {
    return c.name == "write";
}
bool ShortableWrite(const Call& c) {
    return c.name == "write" && c.size >= 2;
}

TEST(FaultSweep, NormalRunIsTheOneTheGoldensDescribe) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const Reference& ref = Normal(Variant::Standard);
    ASSERT_GT(ref.calls.size(), 100u)
        << "the interposer saw no file calls: is the binary dynamically linked?";
    Files expected = ref.before;
    expected["TEMP2.ZPH"] = FaultGolden("TEMP2.ZPH");
    expected["LAST.BBS"] = FaultGolden("LAST.BBS");
    expected["LAST.ANS"] = FaultGolden("LAST.ANS");
    expected["NOTICE.ANS"] =
        kOldAnsiNotice.substr(0, kOldAnsiNotice.size() - 1) + FaultGolden("NOTICE.ANS");
    expected["NOTICE.BBS"] = kOldAsciiNotice + FaultGolden("NOTICE.BBS");
    expected["BBS/DISPLAY/3.ANS"] = kOldAnsiPersonal + Delivered(4, true);
    expected["BBS/DISPLAY/3.BBS"] =
        kOldAsciiPersonal.substr(0, kOldAsciiPersonal.size() - 1) + Delivered(4, false);
    // The checkpoint's check values are the run's own (the resume tests compare it).
    EXPECT_EQ(Seen(ref.after, kCheckpoint).size(), 448u);
    expected[kCheckpoint] = Seen(ref.after, kCheckpoint);
    EXPECT_EQ(CheckComplete(ref.after, {{}, expected, {}}), "");
    // The sweep reaches every kind of call the program makes on a board.
    std::map<std::string, int> kinds;
    for (const Call& c : ref.calls) ++kinds[c.name];
    for (const char* name : {"open", "read", "write", "close", "lseek", "ftruncate", "fstat",
                             "stat", "lstat", "unlink", "fcntl", "opendir", "readdir", "closedir"})
        EXPECT_GT(kinds[name], 0) << name;
    printf("[ sweep ] a normal run makes %zu file calls\n", ref.calls.size());
    // With each call reported once, the same notices go out and the call is recorded.
    const Reference& once = Normal(Variant::ReportOnce);
    EXPECT_EQ(Seen(once.after, "NOTICE.BBS"), expected["NOTICE.BBS"]);
    EXPECT_EQ(Seen(once.after, "BBS/DISPLAY/3.ANS"), expected["BBS/DISPLAY/3.ANS"]);
    EXPECT_NE(Seen(once.after, "ZEPHRLST.ZPH"), Seen(once.before, "ZEPHRLST.ZPH"));
    EXPECT_GT(once.calls.size(), ref.calls.size());
    // With line 14, the same bulletins and the JSON file in the old one's place.
    const Reference& json = Normal(Variant::CallersJson);
    EXPECT_EQ(Seen(json.after, "LAST.BBS"), expected["LAST.BBS"]);
    EXPECT_EQ(Seen(json.after, "LASTCALL.$$$"), kMissing);
    EXPECT_NE(Seen(json.after, "LASTCALL.JSN").find("\"name\": \"ANN LEE\""), std::string::npos);
    size_t renames = 0;
    for (const Call& c : json.calls) renames += c.name == "rename" && c.path == "LASTCALL.JSN";
    EXPECT_EQ(renames, 1u);
}

// Where an EACCES is an answer rather than a failure: the turn's opening
// of ZEPHR.CFG for writing (the one after the look for a read-only mode),
// refused, sends the lock to ZEPHR.LCK, made empty; and a lock that answers
// EACCES is held by another run, which this one waits for before it goes on.
bool RefusedInTurn(const Reference& ref, const Call& c) {
    if (c.path != "ZEPHR.CFG") return false;
    if (c.name == "fcntl") return true;
    const size_t index = static_cast<size_t>(c.number - 1);
    return c.name == "open" && index > 0 && ref.calls[index - 1].name == "stat" &&
           ref.calls[index - 1].path == c.path;
}

struct SweepCase {
    const char* name;
    Variant variant;
    const char* kind;
    const char* error;
    bool (*targets)(const Call&);
    const char* mark;
    int status;
};

void PrintTo(const SweepCase& c, std::ostream* out) {
    *out << c.name;
}

class CallSweep : public ::testing::TestWithParam<SweepCase> {};

// One run per call of a normal run (per write for the short and zero
// writes): the status of the errno, or a normal run for EINTR and for a
// short write, which the program's write loop completes.
TEST_P(CallSweep, EveryCallInTurn) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const SweepCase& c = GetParam();
    const Reference& ref = Normal(c.variant);
    ASSERT_FALSE(ref.calls.empty());
    if (c.variant == Variant::Resumed) {  // the selection file cut back: the run went on
        ASSERT_FALSE(CallsOf(ref, [](const Call& t) {
                         return t.name == "ftruncate" && t.path == "TEMP2.ZPH";
                     }).empty());
    }
    std::vector<Call> targets = CallsOf(ref, c.targets);
    Fault pattern;
    pattern.kind = c.kind;
    pattern.error = c.error;
    Problems problems;
    auto start = std::chrono::steady_clock::now();
    if (pattern.error == "EACCES") {
        std::vector<Call> turn = CallsOf(ref, [&](const Call& t) { return RefusedInTurn(ref, t); });
        ASSERT_EQ(turn.size(), 2u);
        for (const Call& t : turn) {
            Reference refused = ref;
            if (t.name == "open") refused.after["ZEPHR.LCK"] = "";
            Sweep(c.variant, {t}, pattern, c.mark, 0, problems, &refused);
        }
        std::erase_if(targets, [&](const Call& t) { return RefusedInTurn(ref, t); });
    }
    Sweep(c.variant, targets, pattern, c.mark, c.status, problems);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(problems.Text(), "");
    printf("[ sweep ] %-14s %4zu runs, %.1f s\n", c.name, targets.size(), seconds);
}

const SweepCase kSweeps[] = {
    {"EIO", Variant::Standard, "fail", "EIO", AnyCall, "fail", 162},
    {"ENOSPC", Variant::Standard, "fail", "ENOSPC", AnyCall, "fail", 101},
    {"EACCES", Variant::Standard, "fail", "EACCES", AnyCall, "fail", 5},
    {"EINTR", Variant::Standard, "fail", "EINTR", AnyCall, "fail", 0},
    {"ShortWrite", Variant::Standard, "short", "EIO", ShortableWrite, "short", 0},
    {"WriteOfNothing", Variant::Standard, "zero", "EIO", Write, "zero", 101},
    {"ShortWriteThenEIO", Variant::Standard, "shortthenfail", "EIO", ShortableWrite, "short", 162},
    // The record of the call reported last adds a look, a read and a rewrite.
    {"EIOReportingOnce", Variant::ReportOnce, "fail", "EIO", AnyCall, "fail", 162},
    // The JSON file adds the selection read again, a temporary file and its rename.
    {"EIOWithJsonFile", Variant::CallersJson, "fail", "EIO", AnyCall, "fail", 162},
    // A run that goes on from the checkpoint: its looks at the log and the
    // selection file, the selection cut back and appended to.
    {"EIOResumed", Variant::Resumed, "fail", "EIO", AnyCall, "fail", 162},
    {"ShortWriteThenEIOResumed", Variant::Resumed, "shortthenfail", "EIO", ShortableWrite, "short",
     162},
};

INSTANTIATE_TEST_SUITE_P(Faults, CallSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return info.param.name;
                         });

// Every read and write moves a random part of what it was asked for: the
// program asks again for the rest and the run is a normal one.
TEST(FaultSweep, EveryReadAndWriteShortAtRandom) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const Reference& ref = Normal(Variant::Standard);
    std::vector<Fault> faults;
    for (unsigned seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u}) {
        Fault f;
        f.kind = "randomshort";
        f.seed = seed;
        faults.push_back(f);
    }
    Problems problems;
    RunAll(Variant::Standard, faults, [&](size_t i, const Outcome& o) {
        size_t shortened = 0;
        for (const Call& c : o.calls) shortened += c.fault == "short";
        std::string wrong = Check(o, ref, 0);
        if (shortened < 10) wrong += " only " + std::to_string(shortened) + " calls came up short;";
        problems.Add(Call{0, "randomshort", 0, "", ""}, "seed " + std::to_string(faults[i].seed),
                     wrong);
    });
    EXPECT_EQ(problems.Text(), "");
}

// A failed look at an existing notice file is no "missing": the run stops,
// and the file is neither created anew nor emptied.
TEST(FaultCases, FailedLookAtAnExistingNoticeStopsTheRunAndKeepsTheNotice) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const Reference& ref = Normal(Variant::LongAsciiNotice);
    // The look opens the file, asks whether it is a directory and closes it again.
    Problems problems;
    for (const char* call : {"open", "fstat", "close"}) {
        Fault f;
        f.error = "EIO";
        f.path = "NOTICE.BBS";
        f.calls = call;
        f.at = 1;
        Outcome o = RunOne(Variant::LongAsciiNotice, f);
        std::string wrong = Check(o, ref, 162);
        if (Seen(o.files, "NOTICE.BBS") != ThreeHundredLines())
            wrong += " NOTICE.BBS lost its 300 lines;";
        // The look is the first thing done with the file: nothing was written to it before.
        bool hit = false;
        for (const Call& c : o.calls) {
            if (c.path != "NOTICE.BBS") continue;
            if (c.name == "write" || c.name == "ftruncate")
                wrong.append(" ").append(Describe(c)).append(" before the look;");
            if (c.fault == "fail") {
                hit = c.name == call;
                break;
            }
        }
        if (!hit) wrong += " the fault never hit the look;";
        problems.Add(Call{0, call, 0, "NOTICE.BBS", ""},
                     std::string("EIO on the look's first ") + call, wrong);
    }
    EXPECT_EQ(problems.Text(), "");
}

// A bulletin that is a link of the run's own user to a file outside the
// board: every call on the way through the link, up to the emptying of
// its target, failed in turn, stops the run with its code, and the target
// keeps every byte: it is emptied only once the link has been judged.
TEST(FaultCases, AFailedCallOnTheWayThroughALinkKeepsItsTarget) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const std::string old = "not the board's\r\n";
    Board outside;
    outside.Write("victim.txt", old);
    auto run = [&](long at, Outcome& o) {
        Board board;
        SetUpBoard(board, Variant::Standard);
        unlink(board.Path("LAST.BBS").c_str());
        ASSERT_EQ(symlink(outside.Path("victim.txt").c_str(), board.Path("LAST.BBS").c_str()), 0);
        Fault f;
        f.path = "LAST.BBS";
        f.at = at;
        const std::string trace = board.Dir() + ".calls";
        o.run = board.Run(Environment(f, trace));
        o.calls = ParseCalls(ReadFileBytes(trace));
        unlink(trace.c_str());
    };
    Outcome normal;
    run(0, normal);
    ASSERT_EQ(normal.run.status, 0) << normal.run.output;
    std::vector<Call> onTheWay;
    for (const Call& c : normal.calls) {
        if (c.path != "LAST.BBS") continue;
        if (c.name == "write") break;
        onTheWay.push_back(c);
        if (c.name == "ftruncate") break;
    }
    ASSERT_FALSE(onTheWay.empty());
    EXPECT_EQ(onTheWay.back().name, "ftruncate");
    Problems problems;
    for (size_t i = 0; i < onTheWay.size(); ++i) {
        outside.Write("victim.txt", old);
        Outcome o;
        run(static_cast<long>(i + 1), o);
        std::string wrong;
        if (o.run.status != 162) wrong += " status " + std::to_string(o.run.status) + ";";
        if (ReadFileBytes(outside.Path("victim.txt")) != old) wrong += " the target changed;";
        problems.Add(onTheWay[i], "EIO on " + Describe(onTheWay[i]), wrong);
    }
    EXPECT_EQ(problems.Text(), "");
}

// A lock the file system will not take counts as no locks: the run goes on
// as the only one, as it does where there are none; on ZEPHR.LCK too,
// where a read-only ZEPHR.CFG sends the lock.
TEST(FaultCases, ALockTheFileSystemWillNotTakeLetsTheRunGoOn) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const struct {
        Variant variant;
        const char* path;
        const char* error;
    } kCases[] = {
        {Variant::Standard, "ZEPHR.CFG", "37"},        // ENOLCK: no lock server
        {Variant::Standard, "ZEPHR.CFG", "22"},        // EINVAL: a file system without them
        {Variant::ReadOnlyConfig, "ZEPHR.LCK", "37"},  // ENOLCK
        {Variant::ReadOnlyConfig, "ZEPHR.LCK", "95"},  // EOPNOTSUPP
    };
    Problems problems;
    for (const auto& c : kCases) {
        Fault f;
        f.error = c.error;
        f.path = c.path;
        f.calls = "fcntl";
        f.at = 1;
        Outcome o = RunOne(c.variant, f);
        std::string wrong = Check(o, Normal(c.variant), 0);
        if (std::none_of(o.calls.begin(), o.calls.end(),
                         [](const Call& call) { return call.fault == "fail"; }))
            wrong += " the fault never hit the lock;";
        problems.Add(Call{0, "fcntl", 0, c.path, ""}, std::string(c.error) + " on the lock's fcntl",
                     wrong);
    }
    EXPECT_EQ(problems.Text(), "");
}

// Linux lets go of a descriptor whose close was interrupted: the run takes it as closed.
TEST(FaultCases, InterruptedCloseCountsAsClosed) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const Reference& ref = Normal(Variant::Standard);
    Fault pattern;
    pattern.error = "EINTR";
    Problems problems;
    std::vector<Call> closes = CallsOf(ref, [](const Call& c) { return c.name == "close"; });
    ASSERT_GE(closes.size(), 20u);
    Sweep(Variant::Standard, closes, pattern, "fail", 0, problems);
    EXPECT_EQ(problems.Text(), "");
}

// An errno with no DOS meaning is a general failure, not a number of its own.
TEST(FaultCases, NetworkErrorsOnAWriteAreGeneralFailures) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const Reference& ref = Normal(Variant::Standard);
    std::vector<Call> writes = CallsOf(ref, Write);
    ASSERT_GE(writes.size(), 10u);
    Problems problems;
    for (const char* error : {"ENETUNREACH", "ECONNRESET"}) {
        Fault pattern;
        pattern.error = error;
        Sweep(Variant::Standard, writes, pattern, "fail", DosCode(error), problems);
    }
    EXPECT_EQ(problems.Text(), "");
}

// A failed write of the bytes a text handle collected stops the run with
// the code of its error: a full disk is 101, and nothing else is. Each
// error on the first write of a work file, a rewritten bulletin, an
// appended notice and an appended personal file.
TEST(FaultCases, AFailedFlushStopsWithTheCodeOfItsError) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    const Reference& ref = Normal(Variant::Standard);
    std::vector<Call> firstWrites;
    for (const std::string path : {"TEMP1.ZPH", "LAST.BBS", "NOTICE.BBS", "BBS/DISPLAY/3.ANS"}) {
        std::vector<Call> writes =
            CallsOf(ref, [&](const Call& c) { return c.name == "write" && c.path == path; });
        ASSERT_FALSE(writes.empty()) << path;
        firstWrites.push_back(writes.front());
    }
    const struct {
        const char* error;
        int status;
    } kCases[] = {
        {"EIO", 162},   {"ESTALE", 162}, {"EACCES", 5},   {"EPERM", 5},    {"EBADF", 6},
        {"EROFS", 150}, {"ENXIO", 152},  {"ENOSPC", 101}, {"EDQUOT", 101}, {"EFBIG", 101},
    };
    Problems problems;
    for (const auto& c : kCases) {
        Fault pattern;
        pattern.error = c.error;
        Sweep(Variant::Standard, firstWrites, pattern, "fail", c.status, problems);
    }
    EXPECT_EQ(problems.Text(), "");
}

// The file work of a run on a log of some megabytes, as the interposer
// sees it: the log read in whole pages; the work files written in whole
// pages of the file but for the last write of each; the selection file
// read again only near its end; the user file read once for four events.
TEST(FileWork, WholePagesAndNothingReadTwice) {
    if (UnderRunner()) GTEST_SKIP() << "the interposer is preloaded into a native binary only";
    Board board;
    SetUpBoard(board, Variant::Standard);
    std::string log;
    while (log.size() < 6u << 20) log += FaultGolden("CALLERS.LOG");
    board.Write("BBS/MWORK/CALLERS.LOG", log);
    const std::string trace = board.Dir() + ".calls";
    RunResult run = Board::Finish(board.Start(Environment(Fault{}, trace)));
    std::vector<Call> calls = ParseCalls(ReadFileBytes(trace));
    unlink(trace.c_str());
    ASSERT_EQ(run.status, 0) << run.output;

    std::map<std::string, long> written, reads, opens;
    std::map<std::string, std::vector<long>> writeEnds;
    bool seekOnSelection = false;
    for (const Call& c : calls) {
        if (c.name == "write") writeEnds[c.path].push_back(written[c.path] += c.size);
        if (c.name == "read") {
            ++reads[c.path];
            if (c.path == "BBS/MWORK/CALLERS.LOG") {
                EXPECT_EQ(c.size % 4096, 0) << Describe(c);
            }
        }
        if (c.name == "open") ++opens[c.path];
        seekOnSelection = seekOnSelection || (c.name == "lseek" && c.path == "TEMP2.ZPH");
    }
    for (const char* file : {"TEMP1.ZPH", "TEMP2.ZPH"}) {
        const std::vector<long>& ends = writeEnds[file];
        ASSERT_GE(ends.size(), 3u) << file;
        for (size_t i = 0; i + 1 < ends.size(); ++i) {
            EXPECT_EQ(ends[i] % 4096, 0) << file << " write " << i;
        }
    }
    long selection = static_cast<long>(board.Read("TEMP2.ZPH").size());
    EXPECT_EQ(written["TEMP2.ZPH"], selection);
    EXPECT_GT(selection, 4 * kTextBufferSize);
    // The selection's own reads are none; the bulletins read one buffer
    // from near the end, and the checkpoint the last 4 KiB.
    EXPECT_TRUE(seekOnSelection);
    EXPECT_LE(reads["TEMP2.ZPH"], 3);
    EXPECT_EQ(opens["BBS/MWORK/USERS.DAT"], 1);
    EXPECT_EQ(Seen(FileTree(board.Dir()), "BBS/DISPLAY/3.BBS"),
              kOldAsciiPersonal.substr(0, kOldAsciiPersonal.size() - 1) + Delivered(4, false));
}

// The sweep over the calls of one group of questions, with each errno.
void SweepQuestion(const char* test) {
    const Question* fault = nullptr;
    for (const Question& k : kQuestions)
        if (std::string(k.test) == test) fault = &k;
    ASSERT_NE(fault, nullptr);
    const Reference& ref = Normal(Variant::Standard);
    std::vector<Call> targets = CallsOf(ref, [&](const Call& c) {
        for (const std::string& name : fault->calls)
            if (c.name == name) return true;
        return false;
    });
    ASSERT_FALSE(targets.empty());
    Problems problems;
    for (const char* error : {"EIO", "ENOSPC", "EACCES", "EINTR"}) {
        if (fault->interruptOnly && std::string(error) != "EINTR") continue;
        Fault pattern;
        pattern.error = error;
        Sweep(Variant::Standard, targets, pattern, "fail", DosCode(error), problems);
    }
    EXPECT_EQ(problems.Text(), "");
}

// A failed lstat of a name is not taken to mean that it is not there as
// written, with the case-blind search of its directory going on.
TEST(FailedQuestions, AFailedLstatStopsTheRun) {
    SweepQuestion("AFailedLstatStopsTheRun");
}

// A directory listing that fails is not taken for one without the name in another case.
TEST(FailedQuestions, AFailedDirectoryListingStopsTheRun) {
    SweepQuestion("AFailedDirectoryListingStopsTheRun");
}

TEST(FailedQuestions, AFailedClosedirStopsTheRun) {
    SweepQuestion("AFailedClosedirStopsTheRun");
}

// The stat that looks for a read-only file before writing: failed, the file does not count as
// writable.
TEST(FailedQuestions, AFailedStatStopsTheRun) {
    SweepQuestion("AFailedStatStopsTheRun");
}

// The fstat that tells a device from a disk file: failed, the file does not count as a disk file.
TEST(FailedQuestions, AFailedFstatStopsTheRun) {
    SweepQuestion("AFailedFstatStopsTheRun");
}

TEST(FailedQuestions, AnInterruptedLseekIsTriedAgain) {
    SweepQuestion("AnInterruptedLseekIsTriedAgain");
}

// Where that shows: the notice file is there in lower case, as on a board
// copied from DOS, and one entry of the listings that find it cannot be
// read. The run must stop with 162, neither going on as if nothing had
// failed nor stopping with 2, "file not found", for a file that is there.
TEST(FailedQuestions, AFailedListingDoesNotMakeAnExistingNoticeMissing) {
    const Reference& ref = Normal(Variant::LowerCaseAsciiNotice);
    ASSERT_EQ(Seen(ref.after, "NOTICE.BBS"), kMissing);  // a normal run appends to notice.bbs
    // The entries read between the first and the last call on the notice file.
    std::vector<Call> targets;
    bool resolving = false;
    for (const Call& c : ref.calls) {
        resolving = resolving || c.path == "NOTICE.BBS";
        if (resolving && c.path == "BBS/MWORK/USERS.DAT") break;
        if (resolving && c.name == "readdir") targets.push_back(c);
    }
    ASSERT_GE(targets.size(), 2u);
    Problems problems;
    Fault pattern;
    Sweep(Variant::LowerCaseAsciiNotice, targets, pattern, "fail", 162, problems);
    EXPECT_EQ(problems.Text(), "");
}

// Where that would hurt: a read-only notice file, whose look before the
// append fails, must not be appended to as if it were writable (by root, who may).
TEST(FailedQuestions, AFailedStatDoesNotLetTheRunWriteAReadOnlyNotice) {
    Fault f;
    f.path = "NOTICE.BBS";
    f.calls = "stat";
    f.at = 1;
    Outcome o = RunOne(Variant::ReadOnlyAsciiNotice, f);
    EXPECT_EQ(o.run.status, 162);
    EXPECT_EQ(CheckOutput(o.run), "");
    EXPECT_EQ(Seen(o.files, "NOTICE.BBS"), kOldAsciiNotice);
    bool hit = false;
    for (const Call& c : o.calls)
        hit = hit || (c.name == "stat" && c.path == "NOTICE.BBS" && c.fault == "fail");
    EXPECT_TRUE(hit);
}

}  // namespace
}  // namespace zephr::test

// Builds a benchmark board: a callers log of about the asked size as a busy
// board's host software writes it, the user file, the templates and
// ZEPHR.CFG. The same size always gives the same bytes.
//
//   zephr_loggen <board dir> <log bytes> [user records] [long-lines]
//
// long-lines: the same calls, each with one to three lines of 256 to 4,000
// bytes (file lists, some with event texts before and past byte 255), and
// one call in 2,000 with a line longer than the program's 128 KiB buffer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same everywhere.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Only the increment changes state_; the mixing works on a copy. The sequence therefore
    // depends on the seed and the number of draws, and an added, dropped or reordered draw changes
    // every byte generated after it.
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 for one draw. n must be above zero: 0 would divide by zero, and a negative
    // n would turn into a huge unsigned divisor.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    bool Percent(int p) { return Below(100) < p; }
    // N comes from the array itself, so tables can grow freely. A repeated entry is picked more
    // often: 2400 stands three times among the 17 of kSpeeds.
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(static_cast<int>(N))];
    }

  private:
    uint64_t state_;
};

const char* const kFirstNames[] = {
    "JOHN",  "MARY",   "PETER",  "LINDA",   "MICHAEL", "SUSAN",   "DAVID",  "KAREN",  "JAMES",
    "NANCY", "ROBERT", "LISA",   "THOMAS",  "BETTY",   "CHARLES", "HELEN",  "DANIEL", "SANDRA",
    "PAUL",  "DONNA",  "MARK",   "CAROL",   "GEORGE",  "RUTH",    "STEVEN", "SHARON", "EDWARD",
    "LAURA", "BRIAN",  "KEVIN",  "JASON",   "GARY",    "FRANK",   "ERIC",   "SCOTT",  "TONY",
    "ALAN",  "JOE",    "ANDREW", "RAYMOND", "DENNIS",  "WALTER",  "ARTHUR", "HENRY",  "CARL",
    "RALPH", "ROY",    "LOUIS",  "BOB",     "VICKI",   "TERRY",   "GLEN",   "OLAF",   "IVAN",
    "ZOE",   "KURT",   "NIGEL",  "WES",     "MO",      "AL"};
const char* const kLastNames[] = {
    "SMITH",    "JOHNSON",  "WILLIAMS",   "BROWN",    "JONES",    "MILLER", "DAVIS",   "GARCIA",
    "WILSON",   "ANDERSON", "TAYLOR",     "THOMAS",   "MOORE",    "MARTIN", "JACKSON", "THOMPSON",
    "WHITE",    "HARRIS",   "CLARK",      "LEWIS",    "ROBINSON", "WALKER", "YOUNG",   "ALLEN",
    "KING",     "WRIGHT",   "SCOTT",      "GREEN",    "BAKER",    "ADAMS",  "NELSON",  "HILL",
    "CAMPBELL", "MITCHELL", "ROBERTS",    "CARTER",   "PHILLIPS", "EVANS",  "TURNER",  "TORRES",
    "PARKER",   "COLLINS",  "EDWARDS",    "STEWART",  "MORRIS",   "MURPHY", "COOK",    "ROGERS",
    "O'NEIL",   "VAN DYKE", "MCALLISTER", "KOWALSKI", "NG",       "LI",     "DUBOIS",  "FISCHER",
    "RIVERA",   "BERG",     "HOLM",       "FOX"};
// Every first name with every last name. Both tables must keep exactly 60 entries, because Name
// also divides by a literal 60.
constexpr int kNameCount = 60 * 60;
const char* const kSysop = "ROLAND VASK";

const char* const kSpeeds[] = {"300",   "1200",  "2400",  "2400",   "2400",   "9600",
                               "9600",  "14400", "14400", "14400E", "14400E", "16800",
                               "19200", "28800", "28800", "38400E", "LOCAL"};
const char* const kFiles[] = {"PKZ204G.EXE",  "ARJ241.EXE",  "TDRAW463.ZIP", "DOOM1_9S.ZIP",
                              "NODELIST.A12", "QMODEM5.ZIP", "TWS210.ZIP",   "LORD340.ZIP",
                              "GIF_PACK.LZH", "SCAN109.ZIP", "4DOS55.ZIP",   "BLUEWAVE.ZIP"};
const char* const kProtocols[] = {"Zmodem", "Ymodem-G", "Xmodem", "Kermit", "Ymodem"};
const char* const kDoors[] = {"LORD", "TRADEWARS", "BRE", "USURPER", "GLOBAL WAR", "DOORMUD"};
const char* const kAreas[] = {"General", "Programming", "Games", "For Sale", "Sysops", "Ham Radio"};

// Takes 0 to kNameCount - 1. Index 1043 gives first name 1043 / 60 = 17 and last name 1043 % 60 =
// 23, both counted from zero.
std::string Name(int index) {
    return std::string(kFirstNames[index / 60]) + " " + kLastNames[index % 60];
}

// The remainder keeps two digits when LogClock's year passes 99: year 100 is printed as 00.
std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n % 100);
    return text;
}

// A clock that moves on a few minutes to a few hours per call.
struct LogClock {
    int year = 93, month = 1, day = 1, minutes = 8 * 60;
    // Each month has 28 days, so every date is valid without a table of month lengths. From 23:50,
    // minutes 1430, a step of 90 gives 1520, which becomes 80: 01:20 on the next day. The loop
    // also handles steps longer than one day.
    void Advance(int by) {
        minutes += by;
        while (minutes >= 24 * 60) {
            minutes -= 24 * 60;
            if (++day > 28) day = 1, ++month;
            if (month > 12) month = 1, ++year;
        }
    }
    std::string Date() const {
        return TwoDigits(month) + "-" + TwoDigits(day) + "-" + TwoDigits(year);
    }
    std::string Time() const { return TwoDigits(minutes / 60) + ":" + TwoDigits(minutes % 60); }
};

// Collects lines in memory until WriteLog takes them through Bytes. The generator is held by
// reference and shared with WriteCall, so both draw from one sequence, and it must outlive the
// writer.
class LogWriter {
  public:
    explicit LogWriter(Random& random) : random_(random) {}

    void Line(const std::string& text) { out_ += text + "\r\n"; }
    std::string& Bytes() { return out_; }

    void Separator() { Line(std::string(40, '*')); }
    void LoggedOn(const std::string& name, const LogClock& clock) {
        Line(name + " logged on at " + clock.Date() + " " + clock.Time() + " at " +
             random_.Pick(kSpeeds) + " baud");
    }
    void LoggedOff(const std::string& name, const LogClock& clock) {
        Line(name + " logged off at " + clock.Date() + " " + clock.Time());
    }

    // One line of what the caller did, an event text in about a third of
    // them; false after the carrier was lost.
    bool Activity(const std::string& name) {
        // All six values are drawn before the switch, whether or not the chosen line uses them.
        // They are separate statements because the order of draws within one expression could
        // differ between compilers, and the bytes with it.
        const std::string file = random_.Pick(kFiles);
        const std::string protocol = random_.Pick(kProtocols);
        const std::string bytes = std::to_string(1000 + random_.Below(2000000));
        const std::string area = random_.Pick(kAreas);
        const std::string door = random_.Pick(kDoors);
        const std::string number = std::to_string(random_.Below(90));
        std::string text;
        // Paired labels make downloads and messages twice as likely as the other lines. The
        // default case is reached by 23 alone.
        switch (random_.Below(24)) {
            case 0:
                text = "NEW USER: " + name + " from " + area + " BBS";
                break;
            case 1:
            case 2:
                text = "   Download: " + file + " (" + protocol + ") " + bytes + " bytes";
                break;
            case 3:
                text = "   Upload: " + file + " (" + protocol + ") " + bytes + " bytes";
                break;
            case 4:
                // The comma writes the line first and then returns false, which lets WriteCall end
                // the call early.
                return Line("Loss of carrier"), false;
            case 5:
            case 6:
                text = "Entered message to ALL in area " + area;
                break;
            case 7:
                text = "Chat started with sysop";
                break;
            case 8:
                text = "Incorrect password: " + name;
                break;
            case 9:
                text = "Opened door " + door;
                break;
            case 10:
                text = "Returned from door " + door;
                break;
            case 11:
                text = "Read " + number + " messages in area " + area;
                break;
            case 12:
                text = "Listed files in area " + number;
                break;
            case 13:
                text = "Scanned new files since " + TwoDigits(random_.Below(12) + 1) + "-01-94";
                break;
            case 14:
                text = "Viewed bulletin " + number;
                break;
            case 15:
                text = "Paged sysop, no answer";
                break;
            case 16:
                text = "Chat ended";
                break;
            case 17:
                text = "Time limit warning: 5 minutes left";
                break;
            case 18:
                text = "   download aborted by caller";
                break;  // lower case: no event
            case 19:
                text = "Searched files for \"upload\"";
                break;
            case 20:
                text = "Changed protocol to " + protocol;
                break;
            case 21:
                text = "Joined conference " + number;
                break;
            case 22:
                // Puts a caller's name and the words "logged on" into a line that is no logon
                // line.
                text = "Message to " + Name(random_.Below(kNameCount)) + " about logged on times";
                break;
            default:
                text = "Goodbye from " + name + " (" + bytes + " bytes sent)";
                break;
        }
        Line(text);
        return true;
    }

  private:
    Random& random_;
    std::string out_;
};

bool gLongLines = false;

// A file list of `length` bytes or more, now and then an event text in it.
std::string LongLine(Random& random, int length) {
    std::string line = "Listed:";
    while (static_cast<int>(line.size()) < length) {
        line += " ";
        line += random.Pick(kFiles);
        if (random.Percent(3)) line += random.Percent(50) ? " Upload" : " Download";
    }
    return line;
}

// One call; a few per cent are irregular in the ways a real log is.
void WriteCall(LogWriter& log, Random& random, LogClock& clock, bool regular) {
    std::string name = random.Percent(8) ? kSysop : Name(random.Below(kNameCount));
    // Only kinds 1 to 6 change the call; 0 and 7 to 99 leave it as a regular one. A regular call
    // makes no draw here.
    int kind = regular ? 0 : random.Below(100);
    log.Separator();
    // Returns before the clock moves, so the next call starts from the same time.
    if (kind == 1) {  // hung up at the login prompt: no logged-on line at all
        log.Line("Caller hung up at login prompt");
        return;
    }
    if (kind == 2 || random.Percent(2)) log.Line("Connect " + std::string(random.Pick(kSpeeds)));
    log.LoggedOn(name, clock);
    // Two to twelve lines; a lost carrier ends them early, but not before two.
    int activities = 2 + random.Below(11);
    // Activity must stay left of the && because it writes the line. With the operands swapped, the
    // first pass would write nothing.
    for (int i = 0; i < activities; ++i)
        if (!log.Activity(name) && i >= 1) break;
    if (kind == 3) log.Line("Entered message: " + std::string(300, 'x'));  // longer than a text
    if (gLongLines) {
        // The count is drawn once, when the loop starts. The lengths asked for run from 256 to
        // 3,999 bytes.
        for (int n = 1 + random.Below(3); n > 0; --n)
            log.Line(LongLine(random, 256 + random.Below(3744)));
        if (random.Below(2000) == 0) log.Line(LongLine(random, 200000));
    }
    if (kind == 4) log.Line("");
    // The call lasts 1 to 90 minutes, and the clock must move before the logged-off line takes its
    // time from it. A call of kind 5 still uses up this time.
    clock.Advance(1 + random.Below(90));
    if (kind == 5) return;  // the board went down: no logged-off line
    log.LoggedOff(name, clock);
    // The clock has not moved in between, so both lines are identical.
    if (kind == 6) log.LoggedOff(name, clock);  // written twice
    // Zero to 239 minutes pass before the next caller, so two calls may meet in the same minute
    // but times never run backwards.
    clock.Advance(random.Below(240));
}

// The most recent caller: a known user who triggers every notice.
void WriteLastCall(LogWriter& log, LogClock& clock, const std::string& name) {
    log.Separator();
    log.LoggedOn(name, clock);
    log.Line("NEW USER: " + name + " from General BBS");
    log.Line("Incorrect password: " + name);
    log.Line("   Upload: NEWFILE.ZIP (Zmodem) 123456 bytes");
    log.Line("Loss of carrier");
    clock.Advance(12);
    log.LoggedOff(name, clock);
}

std::string LastCallerName() {
    return Name(17 * 60 + 23);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps CR LF and the 1Ah byte exactly as given on any platform.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open is caught here too, since writing to a stream that did not open leaves it in a
    // failed state.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void WriteLog(const std::filesystem::path& path, uint64_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A fixed seed, separate from the one in UserFile, so the number of user records has no effect
    // on the log.
    Random random(0x5A5A2024);
    LogClock clock;
    LogWriter log(random);
    uint64_t written = 0;
    // Room kept for WriteLastCall, whose lines come to under 300 bytes. Lengthening that call past
    // 400 bytes could push the log over the asked size.
    constexpr size_t kLastCallRoom = 400;
    for (;;) {
        WriteCall(log, random, clock, !random.Percent(3));
        std::string& bytes = log.Bytes();
        // A call that does not fit is dropped whole, never cut, so the log ends a little below the
        // asked size. With a size under 400 the first call is already dropped and the log holds
        // the last call alone, even if that is longer than asked.
        if (written + bytes.size() + kLastCallRoom > size) break;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        written += bytes.size();
        bytes.clear();
    }
    // Removes the dropped call, which is still in the buffer. The clock keeps the time it used, so
    // the last call is still the latest.
    log.Bytes().clear();
    WriteLastCall(log, clock, LastCallerName());
    out.write(log.Bytes().data(), static_cast<std::streamsize>(log.Bytes().size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Records of 256 bytes: a length byte, the name in the 31-byte area, then
// other fields, with bytes 13, 10 and 26 among them. With more records than
// names, the names of the log stand every so often among users who never
// call, whose names hold none of them.
std::string UserFile(int records) {
    Random random(77);
    std::vector<int> order(kNameCount);
    for (int i = 0; i < kNameCount; ++i) order[static_cast<size_t>(i)] = i;
    // Fisher-Yates shuffle: each place from the end swaps with a random one at or before it, so
    // the users do not stand in table order.
    for (int i = kNameCount - 1; i > 0; --i)
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(random.Below(i + 1))]);
    // The sysop goes in ahead of the shuffled names and is therefore always the first record. That
    // makes 3,601 known names.
    std::vector<std::string> known{kSysop};
    for (int index : order) known.push_back(Name(index));
    std::vector<std::string> names;
    // A count of 3,601 or less, zero and negative included, still writes every known name: asking
    // for 100 gives 3,601 records.
    if (records <= static_cast<int>(known.size())) {
        names = known;
    } else {
        // Rounding down makes sure all known names find a place. For 10,000 records every is 2, so
        // they take the even places up to 7,200 and fillers take the rest.
        int every = records / static_cast<int>(known.size());
        size_t next = 0;
        for (int i = 0; i < records; ++i) {
            if (i % every == 0 && next < known.size()) {
                names.push_back(known[next++]);
            } else {
                char other[32];
                std::snprintf(other, sizeof other, "CALLER %07d", i);
                names.push_back(other);
            }
        }
    }
    std::string file;
    file.reserve(names.size() * 256);
    for (const std::string& name : names) {
        std::string record(256, '\0');
        record[0] = static_cast<char>(name.size());
        // Replaces as many bytes as it inserts, so the record stays at 256. A name may have at
        // most 30 bytes, since the random fill begins at byte 31; the longest from the tables has
        // 18.
        record.replace(1, name.size(), name);
        for (size_t i = 31; i < 256; ++i) record[i] = static_cast<char>(random.Below(256));
        // Set after the random fill, which would otherwise overwrite them. Each record then surely
        // holds CR, LF and the DOS end-of-file character, so the file can only be split by record
        // size, not by lines.
        record[40] = 13, record[41] = 10, record[42] = 26;
        file += record;
    }
    return file;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void WriteBoard(const std::filesystem::path& board, uint64_t size, int records) {
    // The second line is the same sysop name that WriteCall logs and UserFile puts first, so the
    // three agree.
    WriteFile(board / "ZEPHR.CFG",
              Lines({"Quintel BBS", kSysop, "0", "LASTCALL.BBS", "LASTCALL.ANS", "BBS", "Y", "Y",
                     "Y", "Y", "NOTICE.ANS", "NOTICE.BBS"}));
    const char* const events[][2] = {{"ZEPHRDRP", "You dropped carrier last time."},
                                     {"ZEPHRNEW", "Welcome, new user!"},
                                     {"ZEPHRUPL", "Thank you for your upload."},
                                     {"ZEPHRPWD", "Someone tried your password."}};
    for (const auto& event : events) {
        std::string base = event[0], message = event[1];
        // The closing 1Ah is the DOS end-of-file mark for text. The .ANS twin below has the same
        // words with ANSI colour sequences around them.
        WriteFile(board / (base + ".BBS"), Lines({message, "The sysop"}) + "\x1A");
        WriteFile(board / (base + ".ANS"),
                  Lines({"\x1B[1;33m" + message + "\x1B[0m", "\x1B[36mThe sysop\x1B[0m"}) + "\x1A");
    }
    WriteFile(board / "BBS/MWORK/USERS.DAT", UserFile(records));
    // Nothing is written into this directory, so it has to be created explicitly.
    std::filesystem::create_directories(board / "BBS/DISPLAY");
    WriteLog(board / "BBS/MWORK/CALLERS.LOG", size);
}

}  // namespace

int main(int argc, char** argv) {
    // long-lines is accepted only as the fourth argument, so a record count must come before it; 0
    // keeps the default.
    if (argc < 3 || argc > 5 || (argc == 5 && std::string(argv[4]) != "long-lines")) {
        std::fprintf(stderr, "usage: %s <board dir> <log bytes> [user records] [long-lines]\n",
                     argv[0]);
        return 2;
    }
    int records = argc >= 4 ? std::atoi(argv[3]) : 0;  // 0: one per name
    // The check above has already matched the word, so the count is enough. This must be set
    // before WriteBoard, since WriteCall reads it for each call.
    gLongLines = argc == 5;
    WriteBoard(argv[1], std::strtoull(argv[2], nullptr, 10), records);
    return 0;
}

/*
 * Gives the fuzz targets a scratch directory, file helpers and plain models of the results they
 * check. A target enters the scratch directory once, writes its input there under a relative name,
 * runs the code under test and compares what comes back with the model's answer. TextModel is a
 * cursor over the text, and the config and log models read through it. ExtractModel's output,
 * alternating first and second lines, is what SelectModel takes in pairs. CutRowModel rests on
 * Pos, Copy and Delete, whose one-based edge cases decide the row when a mark is absent.
 */
#include "tests/fuzz/support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/cp437.h"

namespace zephr::fuzz {

// abort() skips the atexit handlers, so after a broken invariant the scratch directory stays on
// disk with the files that led to it.
void Fail(const std::string& what) {
    fprintf(stderr, "\n*** broken invariant: %s\n", what.c_str());
    abort();
}

namespace {

std::string gScratch;

void RemoveScratch() {
    RemoveAll(gScratch);
}

}  // namespace

// Changes the working directory of the whole process, so the bare file names the targets use
// afterwards resolve inside the new directory.
std::string EnterScratchDirectory(const char* target) {
    std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/zephr-fuzz-" + target + "-XXXXXX";
    // mkdtemp writes the final name over the X's in place, hence a writable copy with its own
    // terminating NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr, "no scratch directory");
    FUZZ_CHECK(chdir(name.data()) == 0, "cannot enter the scratch directory");
    gScratch = name.data();
    atexit(RemoveScratch);
    return gScratch;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    FUZZ_CHECK(out.good(), "cannot write " + path);
}

// A missing file gives kMissing rather than an empty string, so the two stay distinct; AppendBase
// relies on that.
std::string ReadFile(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return kMissing;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void RemoveAll(const std::string& path) {
    // The error_code overload does not throw, so a failed removal is passed over, also when this
    // runs at exit.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string Str(const ShortText& text) {
    return std::string(reinterpret_cast<const char*>(text.Bytes()),
                       static_cast<size_t>(text.Length()));
}

// The last piece takes the rest, further markers included, and absent pieces come back empty, so
// callers may index up to pieces - 1. "a\nb\nc" in two pieces gives "a" and "b\nc"; "abc" gives
// "abc" and "".
std::vector<std::string> Split(const std::string& input, const std::string& marker, size_t pieces) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() + 1 < pieces) {
        size_t at = input.find(marker, from);
        if (at == std::string::npos) break;
        parts.push_back(input.substr(from, at - from));
        from = at + marker.size();
    }
    parts.push_back(from <= input.size() ? input.substr(from) : "");
    parts.resize(pieces);
    return parts;
}

std::string Cut255(const std::string& text) {
    return text.substr(0, 255);
}

bool Contains(const std::string& text, const std::string& sub) {
    return Pos(sub, text) > 0;
}

// An empty file passes with a count of 0. The count is written only on success.
bool WellFormedLines(const std::string& file, size_t* lines) {
    size_t count = 0, start = 0;
    while (start < file.size()) {
        size_t cr = file.find('\r', start);
        if (cr == std::string::npos || cr + 1 >= file.size() || file[cr + 1] != '\n') return false;
        // With no 0x1A left, find gives npos, which is never below cr, so only a mark inside the
        // current line fails it.
        if (cr - start > 255 || file.find('\x1A', start) < cr) return false;
        ++count;
        start = cr + 2;
    }
    if (lines != nullptr) *lines = count;
    return true;
}

// The text ends before the first 0x1A; without one, find gives npos and substr keeps everything.
TextModel::TextModel(const std::string& bytes) : text_(bytes.substr(0, bytes.find('\x1A'))) {}

// Drops whatever is left of the current line, then its CR and an LF directly after it. An LF alone
// does not end a line here, which is why the config models turn such LFs into CRs first.
void TextModel::SkipLineEnd() {
    size_t cr = text_.find('\r', at_);
    if (cr == std::string::npos) {
        at_ = text_.size();
        return;
    }
    at_ = cr + 1;
    if (at_ < text_.size() && text_[at_] == '\n') ++at_;
}

std::string TextModel::ReadLine() {
    size_t cr = text_.find('\r', at_);
    size_t end = cr == std::string::npos ? text_.size() : cr;
    std::string line = text_.substr(at_, std::min<size_t>(end - at_, 255));
    // Moving to the real end of the line, not to the 255-byte cut, discards the excess instead of
    // returning it as the next line.
    at_ = end;
    SkipLineEnd();
    return line;
}

namespace {

bool Blank(char c) {
    return static_cast<uint8_t>(c) <= 32;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An optional sign, then decimal digits or "$" and hexadecimal digits.
bool ParseRun(const std::string& run, int32_t& number) {
    size_t i = 0;
    bool negative = false;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
    bool hex = i < run.size() && run[i] == '$';
    if (hex) ++i;
    // A sign or "$" with no digit after it is refused.
    if (i == run.size()) return false;
    uint64_t magnitude = 0;
    for (; i < run.size(); ++i) {
        int digit = hex ? HexValue(run[i]) : (run[i] >= '0' && run[i] <= '9' ? run[i] - '0' : -1);
        if (digit < 0) return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checked after each digit, so the 64-bit magnitude cannot overflow however long the run.
        // Hexadecimal may fill all 32 bits, decimal only 31: "$FFFFFFFF" gives -1, while
        // "-2147483648" is refused.
        if (magnitude > (hex ? 0xFFFFFFFFull : 2147483647ull)) return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negated as unsigned, because negating the lowest int32_t would overflow.
    number = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

}  // namespace

// Blanks are all bytes up to 32, CR and LF included, so an empty line is passed over and the
// number may come from a later one. End of text counts as 0 and succeeds. On a bad number value
// stays 0 and the rest of the line is not skipped.
bool TextModel::ReadInteger(int16_t& value) {
    value = 0;
    while (at_ < text_.size() && Blank(text_[at_])) ++at_;
    if (at_ >= text_.size()) return true;
    size_t start = at_;
    while (at_ < text_.size() && !Blank(text_[at_])) ++at_;
    int32_t number = 0;
    if (!ParseRun(text_.substr(start, std::min<size_t>(at_ - start, 32)), number)) return false;
    // Keeps the low 16 bits: 40000 becomes -25536.
    value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(number) & 0xFFFFu));
    SkipLineEnd();
    return true;
}

// One-based, 0 for not found. The order of the two tests matters: an empty sub is found at 1 in
// any text except an empty one.
int Pos(const std::string& sub, const std::string& s) {
    if (s.empty()) return 0;
    if (sub.empty()) return 1;
    size_t at = s.find(sub);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// An index below 1 is raised to 1 without shortening count; an index past the end gives an empty
// string.
std::string Copy(const std::string& s, int index, int count) {
    if (index < 1) index = 1;
    if (count < 0) count = 0;
    if (static_cast<size_t>(index) > s.size()) return "";
    return s.substr(static_cast<size_t>(index) - 1, static_cast<size_t>(count));
}

// Index 0 is accepted and matters to KeepBefore: nothing is kept in front, and the tail starts at
// position count. At most 255 characters of tail survive.
void Delete(std::string& s, int index, int count) {
    if (count <= 0) return;
    s = Copy(s, 1, index - 1) + Copy(s, index + count, 255);
}

bool FlagOn(const std::string& line) {
    return !line.empty() && (line[0] == 'Y' || line[0] == 'y');
}

namespace {

// Each lone LF made a CR: LF ends a line as a CR does.
std::string LoneLfsAsCrs(const std::string& bytes) {
    std::string out = bytes;
    // The test looks at bytes, not at out: in "\n\n" the first LF has already become a CR in out,
    // and the second would then pass for its partner and lose a line end.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out[i] = '\r';
    return out;
}

std::string ConfigAsRead(const std::string& bytes) {
    const bool mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    return LoneLfsAsCrs(mark ? bytes.substr(3) : bytes);
}

}  // namespace

std::string CallersLogAsRead(const std::string& log) {
    std::string kept;
    for (char c : log)
        if (c != '\x1A') kept += c;
    // The first line end settles the style for the whole log. After a leading CR, lone LFs stay as
    // ordinary characters.
    const size_t first = kept.find_first_of("\r\n");
    return first != std::string::npos && kept[first] == '\n' ? LoneLfsAsCrs(kept) : kept;
}

int ConfigLinesModel(const std::string& bytes) {
    TextModel file(ConfigAsRead(bytes));
    int lines = 0;
    // Stops at 12, so longer files also count as 12; a last line without a line end still counts.
    for (; lines < 12 && !file.AtEnd(); ++lines) (void)file.ReadLine();
    return lines;
}

ConfigModel ReadConfigModel(const std::string& bytes) {
    TextModel file(ConfigAsRead(bytes));
    ConfigModel config;
    // Lines 1 and 2 of a file marked as UTF-8 are read in code page 437
    // (the conversion has its own table of cases in tests/core).
    const bool utf8 = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    for (int line = 1; line <= 2; ++line) {
        const std::string text = file.ReadLine();
        const ShortText read = ShortText::FromBytes(reinterpret_cast<const uint8_t*>(text.data()),
                                                    static_cast<int>(text.size()));
        config.lines.push_back(utf8 ? Str(Cp437FromUtf8(read)) : text);
    }
    config.lines.push_back("");
    if (!file.ReadInteger(config.reservedNumber)) {
        config.badNumber = true;
        // Only three entries exist on this path, so badNumber must be tested before later lines
        // are indexed.
        return config;
    }
    // Past the end ReadLine gives empty strings, so a short file still yields 14 entries.
    for (int line = 4; line <= 14; ++line) config.lines.push_back(file.ReadLine());
    return config;
}

namespace {

// Runs parallel to kCodes: entry i of one belongs to entry i of the other, and Suffix writes the
// codes in this order.
const char* const kEventTexts[] = {
    "NEW US",       "Download",          "Upload", "Loss of carrier", "Entered message",
    "Chat started", "Incorrect password"};
const char* const kCodes[] = {"NU", "DL", "UL", "DR", "ME", "CH", "PA"};

std::string Suffix(const bool (&flags)[7]) {
    std::string suffix = " ";
    for (int i = 0; i < 7; ++i) suffix += std::string(kCodes[i]) + (flags[i] ? "1" : "0");
    return suffix;
}

}  // namespace

// Flags gather from line to line until a log-off clears them, whether or not a pair is open. A
// pair still open at the end leaves an odd number of lines.
std::vector<std::string> ExtractModel(const std::string& log) {
    TextModel file(log);
    std::vector<std::string> out;
    bool flags[7] = {};
    bool pairClosed = true;
    while (!file.AtEnd()) {
        std::string line = file.ReadLine();
        // Comes before the log-off test, so an event text on the log-off line itself still counts.
        for (int i = 0; i < 7; ++i) flags[i] = flags[i] || Contains(line, kEventTexts[i]);
        if (Contains(line, "logged off")) {
            // The cut follows the suffix, so a line already 255 long loses all its marks.
            if (!pairClosed) out.push_back(Cut255(line + Suffix(flags)));
            pairClosed = true;
            for (bool& flag : flags) flag = false;
        }
        // Lines passed over in the search for "logged on" set no flags and close no pair. If a
        // pair is still open, the new log-on line is dropped and the earlier one stands.
        if (line == std::string(40, '*')) {
            while (!Contains(line, "logged on") && !file.AtEnd()) line = file.ReadLine();
            if (!Contains(line, "logged on")) break;
            if (pairClosed) out.push_back(line);
            pairClosed = false;
        }
    }
    return out;
}

std::vector<std::string> SelectModel(const std::vector<std::string>& sessionLines,
                                     const std::string& excluded) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < sessionLines.size(); i += 2) {
        const std::string& first = sessionLines[i];
        std::string second = i + 1 < sessionLines.size() ? sessionLines[i + 1] : "";
        // The test for an empty name is needed, since Pos finds an empty string in every non-empty
        // line.
        if (!excluded.empty() && Contains(first, excluded)) continue;
        kept.push_back(first);
        kept.push_back(second);
    }
    return kept;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

namespace {

// With the mark absent Pos is 0, and the first size - 1 characters go all the same: five for "on
// at ".
void DropThrough(std::string& s, const std::string& mark) {
    Delete(s, 1, Pos(mark, s) + static_cast<int>(mark.size()) - 1);
}

// With the mark absent the last character remains: "abc" becomes "c", by way of Delete at index 0.
void KeepBefore(std::string& s, const std::string& mark) {
    Delete(s, Pos(mark, s), static_cast<int>(s.size()));
}

}  // namespace

// For a first line "X on at 01-02-93 21:45 at 2400E baud", onTime is cut to "01-02-93 21:45" and,
// less nine characters, to "21:45". For speed, 17 characters go after "on at ", leaving " 2400"
// with its leading space once " baud" and the E are removed.
RowModel CutRowModel(const std::string& first, const std::string& second) {
    RowModel row{};
    row.name = second;
    KeepBefore(row.name, "logged off");
    row.onTime = first;
    DropThrough(row.onTime, "on at ");
    KeepBefore(row.onTime, " at");
    Delete(row.onTime, 1, 9);
    row.offTime = Contains(first, "ff at") ? first : second;
    DropThrough(row.offTime, "ff at ");
    Delete(row.offTime, 1, 9);
    row.offTime = Copy(row.offTime, 1, 5);
    row.speed = first;
    DropThrough(row.speed, "on at ");
    Delete(row.speed, 1, 17);
    KeepBefore(row.speed, " baud");
    if (int e = Pos("E", row.speed); e > 0) Delete(row.speed, e, 1);
    // The space belongs to the mark, as NU comes first in the suffix, right after its blank.
    row.nu = Contains(second, " NU1");
    row.dl = Contains(second, "DL1");
    row.ul = Contains(second, "UL1");
    row.me = Contains(second, "ME1");
    row.dr = Contains(second, "DR1");
    row.ch = Contains(second, "CH1");
    return row;
}

// Records are 256 bytes, numbered from 1, and the name is sought in the first 31. The last match
// wins; 0 means none.
int32_t FindUserModel(const std::string& users, const std::string& name) {
    int32_t found = 0;
    for (size_t at = 0, record = 1; at < users.size(); at += 256, ++record)
        if (Contains(users.substr(at, 31), name)) found = static_cast<int32_t>(record);
    return found;
}

std::string AppendBase(const std::string& existing) {
    if (existing == kMissing) return "";
    size_t window = std::min<size_t>(existing.size(), 128);
    // Only the last 128 bytes are searched: in a 200-byte file a 0x1A before offset 72 stays as
    // content.
    size_t mark = existing.find('\x1A', existing.size() - window);
    return mark == std::string::npos ? existing : existing.substr(0, mark);
}

std::string TemplateContent(const std::string& bytes) {
    const std::string content = bytes.substr(0, bytes.find('\x1A'));
    const size_t first = bytes.find_first_of("\r\n");
    if (first == std::string::npos || bytes[first] != '\n') return content;
    std::string delivered;
    for (size_t at = 0; at < content.size(); ++at) {
        if (content[at] != '\r' && content[at] != '\n') {
            delivered += content[at];
            continue;
        }
        delivered += "\r\n";
        // Steps over the LF of a CR LF pair, so that the pair gives one line end and not two.
        if (content[at] == '\r' && at + 1 < content.size() && content[at + 1] == '\n') ++at;
    }
    return delivered;
}

}  // namespace zephr::fuzz

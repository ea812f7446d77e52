// Shared by the fuzz targets: a scratch directory, whole-file helpers, the
// check that turns a broken invariant into a crash the fuzzer reports, and
// plain models of the file and text rules, written over std::string apart
// from the program's own code, to hold its results against.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "core/short_text.h"

namespace zephr::fuzz {

// A broken invariant: the message goes to standard error and the process aborts.
[[noreturn]] void Fail(const std::string& what);
#define FUZZ_CHECK(condition, what)                  \
    do {                                             \
        if (!(condition)) ::zephr::fuzz::Fail(what); \
    } while (0)

// Makes a fresh directory on a memory file system when there is one, and
// enters it; the targets work on relative names from there.
std::string EnterScratchDirectory(const char* target);

inline const std::string kMissing = "<missing>";
void WriteFile(const std::string& path, const std::string& bytes);  // makes parents
std::string ReadFile(const std::string& path);                      // kMissing when absent
void RemoveAll(const std::string& path);

std::string Str(const ShortText& text);
// The input cut into pieces at each marker line; pieces past the end are empty.
std::vector<std::string> Split(const std::string& input, const std::string& marker, size_t pieces);
inline const std::string kSectionMarker = "\n=====\n";
std::string Cut255(const std::string& text);
bool Contains(const std::string& text, const std::string& sub);

// Every line ends with CR LF and holds at most 255 bytes before it; no
// byte 26 stands in a line.
bool WellFormedLines(const std::string& file, size_t* lines);

// Reading a text file by the rules of the program: a line ends at CR (one
// LF right after it belongs to the line end), the file ends at its first
// byte 26, a line keeps its first 255 bytes.
class TextModel {
  public:
    explicit TextModel(const std::string& bytes);
    bool AtEnd() const { return at_ >= text_.size(); }
    std::string ReadLine();
    // False for a run that is not a number (the program stops with 106).
    bool ReadInteger(int16_t& value);

  private:
    void SkipLineEnd();
    std::string text_;
    size_t at_ = 0;
};

// The text operations as the rules state them, positions from 1.
int Pos(const std::string& sub, const std::string& s);
std::string Copy(const std::string& s, int index, int count);
void Delete(std::string& s, int index, int count);

struct ConfigModel {
    std::vector<std::string> lines;  // the fourteen settings as texts; flags as their lines
    int16_t reservedNumber = 0;
    bool badNumber = false;  // the run stops with 106 after line 3
};
// ZEPHR.CFG read by its own line rule: a leading UTF-8 byte-order mark
// passed over, CR LF, CR and LF ending lines.
ConfigModel ReadConfigModel(const std::string& bytes);
// The lines ZEPHR.CFG has before its end, counted up to 12.
int ConfigLinesModel(const std::string& bytes);
// The callers log as the run reads it, in the plain rule's terms: every byte
// 26 gone, and where its first line end is a lone LF, each lone LF a CR.
std::string CallersLogAsRead(const std::string& log);
bool FlagOn(const std::string& line);

// TEMP1.ZPH from a callers log, with the decided mend: a logged-off line
// with no logged-on line open is passed over.
std::vector<std::string> ExtractModel(const std::string& log);
// The pairs kept by the selection; an empty name keeps every pair.
std::vector<std::string> SelectModel(const std::vector<std::string>& sessionLines,
                                     const std::string& excluded);
std::string JoinLines(const std::vector<std::string>& lines);

struct RowModel {
    std::string name, onTime, offTime, speed;
    bool nu, dl, ul, me, dr, ch;
};
RowModel CutRowModel(const std::string& first, const std::string& second);

// The number of the last record whose name area holds name; 0 for none.
int32_t FindUserModel(const std::string& users, const std::string& name);
// An existing file as appending leaves it: cut at the first byte 26 of its last 128 bytes.
std::string AppendBase(const std::string& existing);
// The bytes of a template that a delivery copies; where its first line end
// is a lone LF, each line end (CR LF, CR or LF) as CR LF.
std::string TemplateContent(const std::string& bytes);

}  // namespace zephr::fuzz

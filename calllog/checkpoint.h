// Runs that go on where the last one stopped reading the callers log. A
// complete run leaves ZEPHRCHK.ZPH: a place in the log where a line begins,
// the extraction's and the selection's state there, and check values of
// what they stand on. The next run reads the log from that place only, when
// every check value still holds, and its files are those of a run that read
// the whole log; anything else is a full read.
//
// What is not seen: an edit before the place that keeps the log's length
// and both 4 KiB windows (the log's first and the one before the place) as
// they were. A full read (zephr --full, ZEPHR /F, or no ZEPHRCHK.ZPH)
// reads it.
#pragma once

#include <stdint.h>

#include "calllog/rules.h"
#include "calllog/select.h"
#include "core/short_text.h"
#include "core/text_handle.h"

namespace zephr {

inline constexpr const char* kCheckpointName = "ZEPHRCHK.ZPH";
// Written whole under this name, then put in place: whole or absent.
inline constexpr const char* kCheckpointDraftName = "ZEPHRCHK.$$$";
// The bytes each check value covers: a log edited, rotated or swapped
// shows in its first bytes or in those before the place.
inline constexpr int32_t kCheckWindow = 4096;
// The file's bytes: a fixed record (see EncodeCheckpoint).
inline constexpr int32_t kCheckpointSize = 448;

// The log's line ends as its reading settled them (LineEnds::FirstEnd).
struct LineEndRule {
    bool settled = false;
    bool lfEnds = false;
};

struct Checkpoint {
    int64_t logOffset = 0;  // a line's start, after a line end no later byte can change
    Extraction extraction;  // at logOffset; its openPairAt means nothing here
    LineEndRule lineEnds;
    // The pairs closed before logOffset as the selection kept them; the
    // selection file's bytes up to there are places.size.
    Selected selected;
    ShortText openLine;             // the open pair's logged-on line, while !extraction.pairClosed
    int64_t selectionSize = 0;      // the selection file as the run left it
    uint32_t logHeadCrc = 0;        // the log's first bytes, up to kCheckWindow, before logOffset
    uint32_t logBeforeCrc = 0;      // the kCheckWindow bytes before logOffset
    uint32_t selectionTailCrc = 0;  // the last kCheckWindow bytes of the selection file
    uint32_t settingsCrc = 0;       // the settings the selection depends on (SettingsCrc)
    uint32_t versionCrc = 0;        // the program's version
};

// The record: "ZEPHRCHK", its format, the fields little-endian, a CRC of
// them all at its end. Decoding fails for any other bytes.
int32_t EncodeCheckpoint(const Checkpoint& c, uint8_t* into);
bool DecodeCheckpoint(const uint8_t* bytes, int32_t count, Checkpoint& c);

// The check value of the lines of ZEPHR.CFG that decide which lines the
// selection file holds: the excluded name and the board directory.
uint32_t SettingsCrc(const ShortText& excludedName, const ShortText& bbsDir);
uint32_t TextCrc(const char* text);

// The place after the last line end in a stretch of the log that no byte
// after it can change: CR LF; a CR with a byte after it; a lone LF where
// LFs end lines. A CR at the very end waits for its LF; bytes 26 count as
// absent, as the reading passes over them. Fed the stretch piece by piece.
class LineEndFinder {
  public:
    LineEndFinder(int64_t start, bool lfEnds) : place_(start), lfEnds_(lfEnds) {}
    void Take(const uint8_t* bytes, int32_t count);
    // The place found, or -1 when the stretch holds no such line end.
    int64_t Found() const { return found_; }

  private:
    int64_t place_;  // the place of the next byte taken
    bool lfEnds_;
    bool crWaiting_ = false;  // a CR, and no byte yet after it
    int64_t found_ = -1;
};

// Whether the next run goes on, or why it reads in full.
enum class ResumeVerdict : uint8_t {
    Resumes,
    FullAsked,
    NoCheckpoint,
    Damaged,
    OtherVersion,
    OtherSettings,
    LogShorter,
    LogStartChanged,
    LogChangedBeforeOffset,
    SelectionChanged,
};

// What a run is to do with the log and the checkpoint it will write.
struct ResumePlan {
    ResumeVerdict verdict = ResumeVerdict::NoCheckpoint;
    Checkpoint from;       // where the verdict is Resumes
    int64_t logSize = 0;   // the log as looked at
    LineEndRule lineEnds;  // the log's, from the checkpoint or its first bytes
    // This run's checkpoint as far as the look tells it: its place (a line's
    // start, at or after from.logOffset), the check values of the log there,
    // of the settings and of the version. The run fills in the rest.
    Checkpoint next;
};

// The files the plan looks at, and the room it reads them through, of any
// size. Nothing is written.
struct ResumeFiles {
    ShortText logName;
    ShortText selectionName;
    uint32_t settingsCrc;
    uint32_t versionCrc;
    uint8_t* room;
    int32_t roomSize;
};

ResumePlan PlanResume(const ResumeFiles& files, bool fullAsked);

// The check value of the selection file's last kCheckWindow bytes, read
// back; its size too.
void LookAtSelectionTail(const ResumeFiles& files, int64_t& size, uint32_t& crc);

}  // namespace zephr

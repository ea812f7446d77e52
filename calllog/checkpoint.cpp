#include "calllog/checkpoint.h"

#include <stddef.h>

#include "core/byte_file.h"
#include "core/bytes.h"
#include "core/crc32.h"
#include "core/names.h"
#include "core/stop.h"

namespace zephr {

namespace {

constexpr uint8_t kMagic[8] = {'Z', 'E', 'P', 'H', 'R', 'C', 'H', 'K'};
constexpr uint16_t kFormat = 1;

// The file's bytes, little-endian as every platform of the program is, so
// that runs of every platform on one board read one another's. Each field
// lies at a multiple of its size: the same layout under every compiler.
struct Record {
    uint8_t magic[8];
    uint16_t format;
    uint8_t lineEnds;  // 0 not settled, 1 CR, 2 LF
    uint8_t flags;
    uint8_t pairClosed;
    uint8_t searching;
    uint8_t openLineLength;
    uint8_t unused;
    int64_t logOffset;
    int64_t closedPairsSize;  // the selection file's bytes of the pairs closed by logOffset
    int64_t selectionSize;
    int64_t pairStart[kPlacedPairs];
    int32_t calls;
    int32_t selectedCount;
    uint32_t logHeadCrc;
    uint32_t logBeforeCrc;
    uint32_t selectionTailCrc;
    uint32_t settingsCrc;
    uint32_t versionCrc;
    uint8_t openLine[ShortText::kCapacity];
    uint8_t unusedToo;
    uint32_t crc;  // of every byte before it
};
static_assert(sizeof(Record) == kCheckpointSize && offsetof(Record, crc) == kCheckpointSize - 4 &&
              offsetof(Record, logOffset) == 16 && offsetof(Record, calls) == 160 &&
              offsetof(Record, openLine) == 188);
constexpr int32_t kBodySize = kCheckpointSize - 4;

uint8_t LineEndCode(const LineEndRule& rule) {
    return rule.settled ? (rule.lfEnds ? 2 : 1) : 0;
}

// What a stretch of a file is read for: each piece of it in turn, into what
// `into` points at. A plain function, not a template: one copy of the read
// loop in the DOS build's code.
using TakePiece = void (*)(void* into, const uint8_t* bytes, int32_t count);

// A stretch of a file read in whole pages where the room holds one, as
// the file's other reads are: from the page `from` lies on, in pieces of
// whole pages.
void ReadStretch(ByteFile& file, int64_t from, int64_t to, uint8_t* room, int32_t roomSize,
                 TakePiece take, void* into) {
    if (from >= to) return;  // nothing to seek to: a pipe has no places
    const bool pages = roomSize >= kPageSize;
    int64_t at = pages ? from / kPageSize * kPageSize : from;
    const int64_t end = pages ? (to + kPageSize - 1) / kPageSize * kPageSize : to;
    const int32_t piece = pages ? roomSize / kPageSize * kPageSize : roomSize;
    StopOnIoError(SeekByteFile(file, at));
    while (at < to) {
        const int32_t want = end - at < piece ? static_cast<int32_t>(end - at) : piece;
        int32_t got = 0;
        StopOnIoError(ReadSomeBytes(file, room, want, got));
        if (got == 0) return;  // cut meanwhile: what was taken no longer matches
        const int64_t skip = from > at ? from - at : 0;
        const int64_t last = to - at < got ? to - at : got;
        if (last > skip) take(into, room + skip, static_cast<int32_t>(last - skip));
        at += got;
    }
}

// [from, to) of the file into the check value.
uint32_t WindowCrc(ByteFile& file, int64_t from, int64_t to, uint8_t* room, int32_t roomSize) {
    uint32_t crc = kCrc32Start;
    ReadStretch(
        file, from, to, room, roomSize,
        [](void* into, const uint8_t* bytes, int32_t count) {
            uint32_t& value = *static_cast<uint32_t*>(into);
            value = Crc32(value, bytes, count);
        },
        &crc);
    return crc;
}

int64_t WindowStart(int64_t end) {
    return end > kCheckWindow ? end - kCheckWindow : 0;
}

int64_t HeadEnd(int64_t offset) {
    return offset < kCheckWindow ? offset : kCheckWindow;
}

// The rule of the log's first line end, found in its first bytes as the
// reading finds it (bytes 26 passed over).
LineEndRule FirstLineEnd(ByteFile& log, int64_t size, uint8_t* room, int32_t roomSize) {
    LineEndRule rule;
    ReadStretch(
        log, 0, HeadEnd(size), room, roomSize,
        [](void* into, const uint8_t* bytes, int32_t count) {
            LineEndRule& found = *static_cast<LineEndRule*>(into);
            const uint8_t* end = found.settled ? nullptr : FindEitherByte(bytes, count, kCr, kLf);
            if (end != nullptr) found = {true, *end == kLf};
        },
        &rule);
    return rule;
}

// The place of the last line end in the log's last window that no later
// byte can change; `earliest` where the window holds none.
int64_t NextOffset(ByteFile& log, int64_t size, const LineEndRule& rule, int64_t earliest,
                   uint8_t* room, int32_t roomSize) {
    if (!rule.settled) return earliest;
    LineEndFinder finder(WindowStart(size), rule.lfEnds);
    ReadStretch(
        log, WindowStart(size), size, room, roomSize,
        [](void* into, const uint8_t* bytes, int32_t count) {
            static_cast<LineEndFinder*>(into)->Take(bytes, count);
        },
        &finder);
    return finder.Found() > earliest ? finder.Found() : earliest;
}

// The checkpoint as the file holds it; false when there is none or it does
// not decode.
bool ReadCheckpoint(Checkpoint& c, bool& present) {
    present = false;
    StopOnIoError(FileExists(kCheckpointName, present, platform::Links::None));
    if (!present) return false;
    ByteFile file;
    StopOnIoError(OpenByteFile(file, kCheckpointName, platform::Links::None));
    uint8_t record[kCheckpointSize];
    int32_t got = 0;
    StopOnIoError(ReadBytes(file, record, kCheckpointSize, got));
    uint8_t more = 0;
    int32_t extra = 0;
    StopOnIoError(ReadBytes(file, &more, 1, extra));
    StopOnIoError(CloseByteFile(file));
    return extra == 0 && DecodeCheckpoint(record, got, c);
}

// Whether the checkpoint still describes the log and the selection file.
ResumeVerdict Holds(const Checkpoint& c, const ResumeFiles& files, ByteFile& log, int64_t logSize) {
    if (c.versionCrc != files.versionCrc) return ResumeVerdict::OtherVersion;
    if (c.settingsCrc != files.settingsCrc) return ResumeVerdict::OtherSettings;
    if (logSize < c.logOffset) return ResumeVerdict::LogShorter;
    if (WindowCrc(log, 0, HeadEnd(c.logOffset), files.room, files.roomSize) != c.logHeadCrc)
        return ResumeVerdict::LogStartChanged;
    if (WindowCrc(log, WindowStart(c.logOffset), c.logOffset, files.room, files.roomSize) !=
        c.logBeforeCrc)
        return ResumeVerdict::LogChangedBeforeOffset;
    int64_t size = 0;
    uint32_t crc = 0;
    LookAtSelectionTail(files, size, crc);
    if (size != c.selectionSize || crc != c.selectionTailCrc)
        return ResumeVerdict::SelectionChanged;
    return ResumeVerdict::Resumes;
}

}  // namespace

// The fields the record and the checkpoint hold alike, each handed to
// copy(record's, checkpoint's): one list for writing and for reading.
template <typename R, typename C, typename Copy>
void EachField(R& r, C& c, Copy copy) {
    copy(r.flags, c.extraction.flags);
    copy(r.pairClosed, c.extraction.pairClosed);
    copy(r.searching, c.extraction.searching);
    copy(r.calls, c.extraction.calls);
    copy(r.selectedCount, c.selected.count);
    copy(r.logOffset, c.logOffset);
    copy(r.closedPairsSize, c.selected.places.size);
    copy(r.selectionSize, c.selectionSize);
    copy(r.logHeadCrc, c.logHeadCrc);
    copy(r.logBeforeCrc, c.logBeforeCrc);
    copy(r.selectionTailCrc, c.selectionTailCrc);
    copy(r.settingsCrc, c.settingsCrc);
    copy(r.versionCrc, c.versionCrc);
    for (int i = 0; i < kPlacedPairs; ++i) copy(r.pairStart[i], c.selected.places.pairStart[i]);
}

int32_t EncodeCheckpoint(const Checkpoint& c, uint8_t* into) {
    Record r = {};
    CopyBytes(r.magic, kMagic, sizeof kMagic);
    r.format = kFormat;
    r.lineEnds = LineEndCode(c.lineEnds);
    EachField(r, c, [](auto& field, const auto& value) { field = value; });
    if (!c.extraction.pairClosed) {
        r.openLineLength = static_cast<uint8_t>(c.openLine.Length());
        CopyBytes(r.openLine, c.openLine.Bytes(), c.openLine.Length());
    }
    r.crc = Crc32(kCrc32Start, reinterpret_cast<const uint8_t*>(&r), kBodySize);
    CopyBytes(into, reinterpret_cast<const uint8_t*>(&r), kCheckpointSize);
    return kCheckpointSize;
}

bool DecodeCheckpoint(const uint8_t* bytes, int32_t count, Checkpoint& c) {
    if (count != kCheckpointSize) return false;
    Record r;
    CopyBytes(reinterpret_cast<uint8_t*>(&r), bytes, kCheckpointSize);
    if (!SameBytes(r.magic, kMagic, sizeof kMagic) || r.format != kFormat ||
        r.crc != Crc32(kCrc32Start, bytes, kBodySize))
        return false;
    // Values no run writes: a record made by hand, or bytes gone wrong.
    if (r.lineEnds > 2 || r.logOffset < 0 || r.selectedCount < 0 || r.calls < 0 ||
        r.closedPairsSize < 0 || r.selectionSize < r.closedPairsSize)
        return false;
    c.lineEnds = {r.lineEnds != 0, r.lineEnds == 2};
    EachField(r, c, [](const auto& field, auto& value) { value = field; });
    c.extraction.openPairAt = 0;
    c.openLine = ShortText::FromBytes(r.openLine, r.openLineLength);
    return true;
}

uint32_t SettingsCrc(const ShortText& excludedName, const ShortText& bbsDir) {
    uint8_t lengths[2] = {static_cast<uint8_t>(excludedName.Length()),
                          static_cast<uint8_t>(bbsDir.Length())};
    uint32_t crc = Crc32(kCrc32Start, lengths, 2);
    crc = Crc32(crc, excludedName.Bytes(), excludedName.Length());
    return Crc32(crc, bbsDir.Bytes(), bbsDir.Length());
}

uint32_t TextCrc(const char* text) {
    return Crc32(kCrc32Start, reinterpret_cast<const uint8_t*>(text), TextLength(text));
}

void LineEndFinder::Take(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i, ++place_) {
        const uint8_t b = bytes[i];
        if (b == kEndMark) continue;
        if (crWaiting_) {
            crWaiting_ = false;
            // CR LF ends after the LF; a CR before any other byte ends after the CR.
            found_ = b == kLf ? place_ + 1 : place_;
            if (b == kLf) continue;
        }
        // A lone LF ends a line only where LFs do; one that opens the
        // stretch after a CR before it ends at the same place.
        if (b == kCr)
            crWaiting_ = true;
        else if (b == kLf && lfEnds_)
            found_ = place_ + 1;
    }
}

ResumePlan PlanResume(const ResumeFiles& files, bool fullAsked) {
    ResumePlan plan;
    ByteFile log;
    StopOnIoError(OpenByteFile(log, files.logName));
    StopOnIoError(ByteFileSize(log, plan.logSize));
    bool present = false;
    const bool read = !fullAsked && ReadCheckpoint(plan.from, present);
    if (fullAsked)
        plan.verdict = ResumeVerdict::FullAsked;
    else if (!present)
        plan.verdict = ResumeVerdict::NoCheckpoint;
    else if (!read)
        plan.verdict = ResumeVerdict::Damaged;
    else
        plan.verdict = Holds(plan.from, files, log, plan.logSize);
    const bool resumes = plan.verdict == ResumeVerdict::Resumes;
    plan.lineEnds = resumes && plan.from.lineEnds.settled
                        ? plan.from.lineEnds
                        : FirstLineEnd(log, plan.logSize, files.room, files.roomSize);
    const int64_t earliest = resumes ? plan.from.logOffset : 0;
    Checkpoint& next = plan.next;
    next.logOffset =
        NextOffset(log, plan.logSize, plan.lineEnds, earliest, files.room, files.roomSize);
    next.logHeadCrc = resumes && HeadEnd(next.logOffset) == HeadEnd(plan.from.logOffset)
                          ? plan.from.logHeadCrc
                          : WindowCrc(log, 0, HeadEnd(next.logOffset), files.room, files.roomSize);
    next.logBeforeCrc =
        WindowCrc(log, WindowStart(next.logOffset), next.logOffset, files.room, files.roomSize);
    next.settingsCrc = files.settingsCrc;
    next.versionCrc = files.versionCrc;
    StopOnIoError(CloseByteFile(log));
    return plan;
}

void LookAtSelectionTail(const ResumeFiles& files, int64_t& size, uint32_t& crc) {
    size = -1;
    crc = 0;
    bool exists = false;
    StopOnIoError(FileExists(files.selectionName, exists, platform::Links::None));
    if (!exists) return;
    ByteFile selection;
    StopOnIoError(OpenByteFile(selection, files.selectionName, platform::Links::None));
    StopOnIoError(ByteFileSize(selection, size));
    crc = WindowCrc(selection, WindowStart(size), size, files.room, files.roomSize);
    StopOnIoError(CloseByteFile(selection));
}

}  // namespace zephr

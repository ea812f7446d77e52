/*
 * Reads the events out of a line and gives the bytes that record them. ScanLine tests the line
 * against each row of kSearchedTexts; EventSuffixBytes looks flags up in a table built from the
 * same rows, and EventFlagOf ties both sides together.
 */
#include "calllog/line_rules.h"

namespace zephr {

LineFacts ScanLine(const ShortText& line) {
    LineFacts facts{0, false, false, false};
    for (int row = 0; row < kSearchedTextCount; ++row) {
        const SearchedText& searched = kSearchedTexts[row];
        ShortText text(searched.text);
        switch (searched.kind) {
            case TextKind::Event:
                // Flags add up: a line holding several event texts sets them all.
                if (TextPos(text, line) > 0) facts.events |= EventFlagOf(row);
                break;
            case TextKind::LoggedOn:
                facts.loggedOn |= TextPos(text, line) > 0;
                break;
            case TextKind::LoggedOff:
                facts.loggedOff |= TextPos(text, line) > 0;
                break;
            case TextKind::Separator:
                facts.separator |= line == text;
                break;
        }
    }
    return facts;
}

namespace {

constexpr int kSuffixes = 1 << kEventCount;

struct SuffixTable {
    uint8_t suffix[kSuffixes][kEventSuffixLength];
};

// A suffix is a blank, then two code characters and a 0 or 1 for each event, in the order of
// kSearchedTexts.
constexpr SuffixTable MakeSuffixTable() {
    SuffixTable table{};
    for (int flags = 0; flags < kSuffixes; ++flags) {
        uint8_t* at = table.suffix[flags];
        *at++ = ' ';
        for (int row = 0; row < kSearchedTextCount; ++row) {
            EventFlags flag = EventFlagOf(row);
            // Rows without an event flag have no place in the suffix.
            if (flag == 0) continue;
            *at++ = static_cast<uint8_t>(kSearchedTexts[row].code[0]);
            *at++ = static_cast<uint8_t>(kSearchedTexts[row].code[1]);
            *at++ = (flags & flag) != 0 ? '1' : '0';
        }
    }
    return table;
}

// Every suffix there can be, made once when the program is compiled: a
// logged-off line costs one copy.
constexpr SuffixTable kSuffixTable = MakeSuffixTable();

}  // namespace

const uint8_t* EventSuffixBytes(EventFlags flags) {
    // The mask keeps the index inside the table. The bytes are static and have no closing zero.
    return kSuffixTable.suffix[flags & (kSuffixes - 1)];
}

}  // namespace zephr

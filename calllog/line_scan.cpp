#include "calllog/line_scan.h"

namespace zephr {

namespace {

struct EventText {
    const char* text;
    EventFlag flag;
};

const EventText kEventTexts[] = {
    {"NEW US", kNewUser},
    {"Download", kDownload},
    {"Upload", kUpload},
    {"Loss of carrier", kCarrierLost},
    {"Entered message", kMessageEntered},
    {"Chat started", kChat},
    {"Incorrect password", kBadPassword},
};

const char* const kSuffixCodes[] = {"NU", "DL", "UL", "DR", "ME", "CH", "PA"};

bool Contains(const ShortText& line, const char* text) { return TextPos(ShortText(text), line) > 0; }

}  // namespace

LineFacts ScanLine(const ShortText& line) {
    LineFacts facts{0, false};
    for (const EventText& event : kEventTexts)
        if (Contains(line, event.text)) facts.events |= event.flag;
    facts.loggedOff = Contains(line, "logged off");
    return facts;
}

bool IsLoggedOnLine(const ShortText& line) { return Contains(line, "logged on"); }

bool IsSeparator(const ShortText& line) { return line == ShortText::Repeat('*', 40); }

ShortText EventSuffix(EventFlags flags) {
    ShortText suffix(" ");
    for (int i = 0; i < 7; ++i) {
        suffix.Append(kSuffixCodes[i]);
        suffix.AppendByte((flags >> i & 1) ? '1' : '0');
    }
    return suffix;
}

}  // namespace zephr

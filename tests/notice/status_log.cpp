// Stands in for platform/posix/terminal.cpp in the notice tests: this file
// defines every function of platform/terminal.h, so the linker never takes
// the platform's terminal from its library.
#include "tests/notice/status_log.h"

#include "platform/terminal.h"

namespace zephr::test {

namespace {

std::string gWritten;  // glyphs of the console write in progress

void TakeStatus(const std::string& written) {
    const std::string head = "-=- ";
    const std::string tail = " -=-" + std::string(23, ' ');
    if (written.size() < head.size() + tail.size() || written.compare(0, head.size(), head) != 0)
        return;
    if (written.compare(written.size() - tail.size(), tail.size(), tail) != 0) return;
    std::string message = written.substr(head.size(), written.size() - head.size() - tail.size());
    StatusMessages().push_back(message);
    if (OnStatus()) OnStatus()(message);
}

}  // namespace

std::vector<std::string>& StatusMessages() {
    static std::vector<std::string> messages;
    return messages;
}

std::function<void(const std::string&)>& OnStatus() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace zephr::test

namespace zephr::platform {

TerminalStart OpenTerminal() {
    return TerminalStart{1, 1, 7, 0};
}
void TerminalPut(int, int, uint8_t glyph, uint8_t, bool, uint8_t) {
    test::gWritten += static_cast<char>(glyph);
}
void TerminalScroll(uint8_t, uint8_t) {}
void TerminalClear(uint8_t, uint8_t) {}
void TerminalCursor(int, int) {}
void TerminalBell() {}
void TerminalFlush() {
    test::TakeStatus(test::gWritten);
    test::gWritten.clear();
}
void CloseTerminal() {}

}  // namespace zephr::platform

/*
 * Finds rows and cells of the dump by offset alone, which works because every line after the first
 * has a fixed width.
 */
#include "tests/support/screen_dump.h"

#include <string>

namespace zephr::test {

std::string ScreenRow(const std::string& screen, int row) {
    size_t start = screen.find('\n') + 1 + static_cast<size_t>(row - 1) * 81;
    return start + 80 <= screen.size() ? screen.substr(start, 80) : std::string();
}

int ScreenAttribute(const std::string& screen, int column, int row) {
    // Skips the 25 glyph lines, 2025 bytes; column 3 of row 2 lies 161 + 4 bytes further.
    size_t start = screen.find('\n') + 1 + 25 * 81 + static_cast<size_t>(row - 1) * 161 +
                   static_cast<size_t>(column - 1) * 2;
    if (start + 2 > screen.size()) return -1;
    return static_cast<int>(std::stoul(screen.substr(start, 2), nullptr, 16));
}

std::string ScreenHead(const std::string& screen) {
    return screen.substr(0, screen.find('\n'));
}

}  // namespace zephr::test

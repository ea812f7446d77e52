// What a run says on its standard streams in the platform's own form: the
// line end, the current directory, and standard error without the lines
// wine itself may add.
#pragma once

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/board.h"

namespace zephr::test {

inline bool UnderWine() {
    return UnderRunner() && !UnderDosBox();
}

// The program's own text lines: "\n", "\r\n" from zephr.exe.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + (UnderWine() ? "\r\n" : "\n");
    return text;
}

// A host directory as the program sees it: under wine on drive Z:.
inline std::string Native(const std::string& directory) {
    if (!UnderWine()) return directory;
    std::string path = "Z:" + directory;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A name as the sysop's line gives it: a relative one with the folder it
// was taken in.
inline std::string Tried(const Board& board, const std::string& file) {
    const bool relative = !file.empty() && file[0] != '\\' && file.find(':') != 1;
    return relative ? file + " (in " + Native(board.Dir()) + ")" : file;
}

// Standard error without what wine says of itself.
inline std::string ProgramErrors(const RunResult& run) {
    if (!UnderWine()) return run.errors;
    std::istringstream in(run.errors);
    std::string kept, line;
    while (std::getline(in, line))
        if (line.rfind("wine: ", 0) != 0 && line.rfind("wineserver: ", 0) != 0 &&
            line.find(":fixme:") == std::string::npos)
            kept += line + "\n";
    return kept;
}

// "Runtime error NNN at F:L" of the stop message on standard output.
inline std::string StopSite(const RunResult& run) {
    const std::string& out = run.output;
    return out.size() > 3 && out.compare(out.size() - 3, 3, ".\r\n") == 0
               ? out.substr(0, out.size() - 3)
               : "<no stop message in: " + out + ">";
}

}  // namespace zephr::test

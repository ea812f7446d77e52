// The bytes a notice block and a delivery add to their files, as a caller's
// board shows them: used by the in-process tests and the whole runs alike.
#pragma once

#include <string>

namespace zephr::test {

inline const std::string kHeading =
    "Message from Zephrandolin v2.1 " + std::string(24, '\xC4') + "\xFE";
inline const std::string kRule = std::string(55, '\xC4') + "\xFE";

inline std::string AsciiBlock(const std::string& sentence) {
    return "@CLS@\r\n" + kHeading + "\r\n" + sentence + "\r\n" + kRule + "\r\n@MORE@\r\n";
}

inline std::string AnsiBlock(const std::string& sentence) {
    return "@CLS@\r\n\x1B[1;37m" + kHeading + "\r\n" + sentence + "\r\n\x1B[1;37m" + kRule +
           "\r\n@MORE@\r\n";
}

// Line 3 of both files for a caller, the words of an event ("dropped
// carrier") and a stamp ("03/03/1995 at 21:05").
inline std::string AsciiSentence(const std::string& name, const std::string& words,
                                 const std::string& when) {
    return name + " " + words + " on " + when + ".";
}

inline std::string AnsiSentence(const std::string& name, const std::string& words,
                                const std::string& when) {
    return "\x1B[32;1m " + name + "\x1B[33m " + words + " on " + when + ".";
}

// What one delivery appends to a personal file: the content of a template
// is its bytes before its first byte 26.
inline std::string Delivery(const std::string& templateBytes) {
    return "@CLS@\r\n@BREAKOFF@\r\n" + templateBytes.substr(0, templateBytes.find('\x1A'));
}

}  // namespace zephr::test

// The status messages a test run showed, in order. The notice tests link a
// terminal of their own in place of the platform's (status_log.cpp): it
// collects the glyphs of each console write, and a write of a status text
// becomes one entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zephr::test {

// Each entry is the message alone, without "-=- ", " -=-" and the blanks.
std::vector<std::string>& StatusMessages();
// Runs after each status message is recorded; tests change the world here.
std::function<void(const std::string&)>& OnStatus();

}  // namespace zephr::test

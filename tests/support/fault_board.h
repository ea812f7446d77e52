// The board the fault tests run on: sixteen callers besides the sysop, the
// last of whom (ANN LEE, record 3 of the user file) was new, gave a bad
// password, uploaded and dropped carrier, so that all four events fire and
// every kind of file is written. Its normal outputs are in tests/fixtures/faults.
#pragma once

#include <string>
#include <vector>

#include "tests/support/board.h"

namespace zephr::test {

// A file of tests/fixtures/faults: the log, or a normal run's output.
std::string FaultGolden(const std::string& name);

// A message template, in the order in which the events fire for the last caller.
struct Template {
    std::string base, ansi, ascii;
};
const std::vector<Template>& FaultTemplates();

// A personal file after the first `events` deliveries, without any bytes
// it held before; kMissing for none, as no delivery makes it then.
std::string Delivered(size_t events, bool ansi);

// Records 1 to 4: SYSOP, JOHN SMITH, ANN LEE, MARY JONES.
std::string FaultUsersFile();

// The twelve lines of its ZEPHR.CFG: all four events reported.
std::vector<std::string> FaultConfigLines();

// ZEPHR.CFG of these lines, the log, the user file, DISPLAY and the templates.
void SetUpFaultBoard(const Board& board,
                     const std::vector<std::string>& configLines = FaultConfigLines());

}  // namespace zephr::test

// zephr --check: everything a run will need, looked at and not touched.
#pragma once

namespace zephr {

// Reads ZEPHR.CFG of the current directory and looks at every file and
// folder a run would read or write, writing nothing, taking no lock and
// making no work file. One line per check on standard output, "ok" or the
// problem in words; ends with 0 when all pass, else with the code a run
// would stop with first.
// full: --full was given too, and the line on the next run says so.
[[noreturn]] void RunCheck(bool full);

}  // namespace zephr

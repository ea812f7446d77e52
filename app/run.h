// One run of the program, from the test for ZEPHR.CFG to the final line.
#pragma once

namespace zephr {

// Never returns: every end of the run ends the process with its status.
// readLogInFull: the callers log from its first byte, whatever the
// checkpoint of the last run says.
[[noreturn]] void RunZephr(bool readLogInFull = false);

}  // namespace zephr

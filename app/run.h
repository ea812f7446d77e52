// One run of the program, from the test for ZEPHR.CFG to the final line.
#pragma once

namespace zephr {

// Never returns: every end of the run ends the process with its status.
[[noreturn]] void RunZephr();

}  // namespace zephr

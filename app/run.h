// One run of the program, from the test for ZEPHR.CFG to the final line.
#pragma once

#include <stdint.h>

#include "app/config.h"
#include "calllog/checkpoint.h"

namespace zephr {

// Never returns: every end of the run ends the process with its status.
// readLogInFull: the callers log from its first byte, whatever the
// checkpoint of the last run says.
[[noreturn]] void RunZephr(bool readLogInFull = false);

// The files a run's checkpoint stands on for this ZEPHR.CFG, read through
// `room`: the run's own look, and --check's at what the next run will do.
ResumeFiles ResumeFilesOf(const Config& config, const ShortText& logName, uint8_t* room,
                          int32_t roomSize);

}  // namespace zephr

// Each call reported once (an opt-in of ZEPHR.CFG): the pair of the last
// call reported is kept between runs, so that a run after the sysop's own
// call, or a second run after the same call, does not send the same notices
// and messages again.
#pragma once

#include "core/short_text.h"

namespace zephr {

inline constexpr const char* kReportedName = "ZEPHRLST.ZPH";

// True when ZEPHRLST.ZPH holds this pair, both lines byte for byte.
bool ReportedBefore(const ShortText& onLine, const ShortText& offLine);
// Keeps the pair in ZEPHRLST.ZPH (created or rewritten). Only a run whose
// notices and deliveries are complete calls it, so one that stopped
// before leaves the pair of the call before and the next run reports again.
void KeepReported(const ShortText& onLine, const ShortText& offLine);

}  // namespace zephr

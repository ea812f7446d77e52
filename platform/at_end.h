// The functions given to CallAtEnd, run by each platform's EndProcess.
#pragma once

namespace zephr::platform {

// Last given first; each runs once.
void RunAtEnd();

}  // namespace zephr::platform

// How a phase hands control back to the run sequence once it has opened
// its files, so that the checklist advances between the opening and the work.
#pragma once

namespace zephr {

using PhaseOpened = void (*)();

}  // namespace zephr

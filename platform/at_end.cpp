#include "platform/at_end.h"

#include "platform/process.h"

namespace zephr::platform {

namespace {

constexpr int kMaxAtEnd = 4;  // the console's screen dump is the only user today
void (*gAtEnd[kMaxAtEnd])() = {};
int gAtEndCount = 0;

}  // namespace

void AtEnd(void (*function)()) {
    if (gAtEndCount < kMaxAtEnd) gAtEnd[gAtEndCount++] = function;
}

void RunAtEnd() {
    while (gAtEndCount > 0) gAtEnd[--gAtEndCount]();
}

}  // namespace zephr::platform

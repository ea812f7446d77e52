// The functions run when the process ends: each once, the last given first;
// one more than the table holds is a trap, never one that does not run.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/limits.h"
#include "platform/process.h"
#include "tests/core/scratch.h"

namespace zephr {
namespace {

template <char kMark>
void Say() {
    static const char mark = kMark;
    (void)!write(STDOUT_FILENO, &mark, 1);
}

TEST(CallAtEnd, EachRunsOnceTheLastGivenFirst) {
    test::ChildResult run = test::RunInChild([]() -> int {
        platform::CallAtEnd(Say<'a'>);
        platform::CallAtEnd(Say<'b'>);
        platform::CallAtEnd(Say<'a'>);  // as the console gives its dump each time it opens
        platform::EndProcess(7);
    });
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.output, "ba");
}

TEST(CallAtEnd, OneMoreThanTheTableHoldsIsATrap) {
    void (*const functions[])() = {Say<'a'>, Say<'b'>, Say<'c'>, Say<'d'>, Say<'e'>};
    static_assert(sizeof functions / sizeof functions[0] > kMaxEndFunctions);
    test::ChildResult run = test::RunInChild([&] {
        for (void (*function)() : functions) platform::CallAtEnd(function);
        return 0;
    });
    EXPECT_GT(run.status, 128) << "the function beyond the table ends the process by a signal";
    EXPECT_EQ(run.output, "");
}

}  // namespace
}  // namespace zephr

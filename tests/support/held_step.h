// A run held at a step of its own by the test-only pipe it opens and reads
// there to its end (ZEPHR_TEST_HOLD_LOG before the callers log is read,
// ZEPHR_TEST_HOLD_USERS before the user file is opened). The pipe lies
// beside the board, not in it, and every run this process starts while the
// hold lives meets it: a writer opened and closed lets the run go on, and
// GiveWay lets every run go on.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/board.h"
#include "tests/support/held_step.h"

namespace zephr::test {

inline constexpr const char* kHoldAtCallersLog = "ZEPHR_TEST_HOLD_LOG";
inline constexpr const char* kHoldAtUserFile = "ZEPHR_TEST_HOLD_USERS";

class HeldStep {
  public:
    HeldStep(const Board& board, const char* setting)
        : setting_(setting), pipe_(board.Dir() + ".hold") {
        unlink(pipe_.c_str());
        made_ = mkfifo(pipe_.c_str(), 0600) == 0;
        setenv(setting_, pipe_.c_str(), 1);
    }
    ~HeldStep() {
        unsetenv(setting_);
        unlink(pipe_.c_str());
    }
    HeldStep(const HeldStep&) = delete;
    HeldStep& operator=(const HeldStep&) = delete;

    // An empty file takes the pipe's place: the run held in it goes on once
    // its writer closes, and every later run passes the step at once.
    void GiveWay() const {
        WriteFileBytes(pipe_ + ".new", "");
        rename((pipe_ + ".new").c_str(), pipe_.c_str());
    }

    bool Made() const { return made_; }
    const std::string& Pipe() const { return pipe_; }

  private:
    const char* setting_;
    std::string pipe_;
    bool made_ = false;
};

}  // namespace zephr::test

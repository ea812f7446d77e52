// Helpers for the in-process tests of the app folder: byte strings as
// texts and back, and a scratch board that is the current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/short_text.h"
#include "tests/support/board.h"

namespace zephr::test {

inline ShortText AsText(const std::string& bytes) {
    return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<int>(bytes.size()));
}

inline std::string AsString(const ShortText& text) {
    return std::string(reinterpret_cast<const char*>(text.Bytes()), text.Length());
}

// ZEPHR.CFG and the work files are names of the current directory.
class InBoardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_ = here;
        ASSERT_EQ(chdir(board.Dir().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_.c_str()), 0); }

    Board board;

  private:
    std::string previous_;
};

}  // namespace zephr::test

// In-process tests that work in a scratch board: texts from byte strings
// and back, and a fixture whose board directory is the current one, so that
// ZEPHR.CFG, the work files and other names stay short and relative.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/short_text.h"
#include "tests/support/board.h"

namespace zephr::test {

inline ShortText Text(const std::string& bytes) {
    return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<int>(bytes.size()));
}

inline std::string Str(const ShortText& text) {
    return std::string(reinterpret_cast<const char*>(text.Bytes()), text.Length());
}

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

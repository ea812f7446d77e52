#include "core/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace zephr {
namespace {

uint32_t CrcOf(const std::string& text, uint32_t crc = kCrc32Start) {
    return Crc32(crc, reinterpret_cast<const uint8_t*>(text.data()),
                 static_cast<int32_t>(text.size()));
}

// The check value every CRC-32 of zip and PNG gives, whole or in pieces:
// the checkpoint's windows are read a piece at a time.
TEST(Crc32, IsTheCrcOfZipWholeOrInPieces) {
    EXPECT_EQ(CrcOf("123456789"), 0xCBF43926u);
    EXPECT_EQ(CrcOf("6789", CrcOf("12345")), 0xCBF43926u);
    EXPECT_EQ(CrcOf(""), 0u);
    EXPECT_NE(CrcOf("logged on"), CrcOf("logged oN"));
}

}  // namespace
}  // namespace zephr

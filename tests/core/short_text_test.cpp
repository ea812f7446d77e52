#include "core/short_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zephr {
namespace {

std::string Str(const ShortText& t) { return std::string(reinterpret_cast<const char*>(t.Bytes()), t.Length()); }

TEST(TextDelete, FollowsTheIndexZeroRule) {
    struct Case {
        const char* text;
        int index, count;
        const char* want;
    } cases[] = {
        {"abcdef", 0, 3, "cdef"}, {"abcdef", 0, 6, "f"},  {"abcdef", 0, 1, "abcdef"},
        {"abcdef", 3, 255, "ab"}, {"abc", 5, 1, "abc"},   {"abc", 2, 0, "abc"},
        {"abc", 2, -4, "abc"},    {"abcdef", 2, 2, "adef"}, {"", 0, 5, ""},
    };
    for (const Case& c : cases) {
        ShortText s(c.text);
        TextDelete(s, c.index, c.count);
        EXPECT_EQ(Str(s), c.want) << c.text << " " << c.index << " " << c.count;
    }
}

}  // namespace
}  // namespace zephr

/*
 * Checks the JSON output by writing real files on a temporary board and reading them back. Single
 * strings are compared byte for byte or decoded by the tests' own parser, and one test turns a
 * selection of log lines into the whole callers document. The tests share two global text handles,
 * so each use binds its file again, opens it, and closes it before the file is read.
 */
#include "bulletin/callers_json.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/board.h"
#include "tests/support/json.h"

namespace zephr {
namespace {

using test::Board;

// Passes the length along, so a NUL inside the text does not end it.
ShortText Text(const std::string& s) {
    return ShortText::FromBytes(reinterpret_cast<const uint8_t*>(s.data()),
                                static_cast<int>(s.size()));
}

// Lives for the whole test binary: it is large and the open-file registry keeps its address.
TextHandle gJson, gSelection;

class CallersJsonTest : public ::testing::Test {
  protected:
    // What WriteJsonString writes for the text.
    std::string Written(const std::string& text) {
        // The board and its path change from test to test while the handle stays, so the handle is
        // bound anew on each call.
        BindFile(gJson, Text(board_.Path("A.JSN")));
        EXPECT_FALSE(CreateText(gJson).Failed());
        WriteJsonString(gJson, Text(text));
        EXPECT_FALSE(CloseText(gJson).Failed());
        return board_.Read("A.JSN");
    }
    // Brings the written string back through the parser, so a test can compare meaning without
    // fixing which escapes were chosen.
    std::string Decoded(const std::string& text) {
        std::string written = Written(text), error;
        test::Json json = test::ParseJson(written, &error);
        EXPECT_EQ(error, "") << written;
        EXPECT_EQ(json.kind, test::Json::Kind::String);
        return json.text;
    }
    Board board_;
};

// Every byte: code page 437 decoded to UTF-8, and no control byte left as it was.
TEST_F(CallersJsonTest, DecodesEveryByteAndLeavesNoControlRaw) {
    // Two halves of 128 bytes, because all 256 would not fit in one text.
    for (int from : {0, 128}) {
        std::string bytes;
        for (int b = from; b < from + 128; ++b) bytes += static_cast<char>(b);
        SCOPED_TRACE(from);
        EXPECT_EQ(Decoded(bytes), test::Cp437ToUtf8(bytes));
        for (char c : Written(bytes)) {
            // The cast matters where char is signed: the UTF-8 bytes from 128 up would be negative
            // and count as below 32.
            EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == 127) << int(c);
        }
    }
}

// Fixes the exact spelling: short escapes where JSON has them, otherwise four lower-case hex
// digits. Byte 127 is escaped too, while the slash and the apostrophe stay plain.
TEST_F(CallersJsonTest, EscapesAsJsonDoes) {
    const struct {
        std::string text, written;
    } cases[] = {
        {std::string(1, '\0'), "\"\\u0000\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"\x01\x1B\x1F\x7F", "\"\\u0001\\u001b\\u001f\\u007f\""},
        {"\"\\/'", "\"\\\"\\\\/'\""},
        {"\x80\xE1\xDB\xFF", "\"\xC3\x87\xC3\x9F\xE2\x96\x88\xC2\xA0\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Written(c.text), c.written);
}

// A text whose escaped form is six times as long goes out whole.
TEST_F(CallersJsonTest, WritesALongEscapedTextWhole) {
    const std::string escapes(255, '\x1B');
    EXPECT_EQ(Decoded(escapes), escapes);
    EXPECT_EQ(Written(escapes).size(), 2 + 6 * 255u);
}

// Twenty callers in the selection: the last fifteen, the latest as row 1 first.
TEST_F(CallersJsonTest, WritesTheLastFifteenPairsLatestFirst) {
    std::string selection;
    for (int i = 1; i <= 20; ++i) {
        std::string name = "CALLER " + std::to_string(i);
        // Each caller is two lines, on and then off, and only the DL code is set, so download must
        // be true and upload false.
        selection += name + " logged on at 03-01-95 10:00 at 2400 baud\r\n" + name +
                     " logged off at 03-01-95 10:30 NU0DL1UL0DR0ME0CH0PA0\r\n";
    }
    board_.Write("TEMP2.ZPH", selection);
    BindFile(gSelection, Text(board_.Path("TEMP2.ZPH")));
    BindFile(gJson, Text(board_.Path("A.JSN")));
    ASSERT_FALSE(OpenTextRead(gSelection).Failed());
    ASSERT_FALSE(CreateText(gJson).Failed());
    // The count is in pairs, not lines: 20 for the 40 lines. Both files are already open here, and
    // the test closes them afterwards.
    WriteCallersJson(Text("Board \"X\""), 20, gSelection, gJson);
    EXPECT_FALSE(CloseText(gSelection).Failed());
    EXPECT_FALSE(CloseText(gJson).Failed());
    std::string written = board_.Read("A.JSN"), error;
    test::Json json = test::ParseJson(written, &error);
    ASSERT_EQ(error, "") << written;
    EXPECT_EQ(json["board"].text, "Board \"X\"");
    const test::Json& callers = json["callers"];
    // Stops the test on a wrong count, since the loop below indexes fifteen entries.
    ASSERT_EQ(callers.items.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(callers[i]["row"].number, static_cast<double>(i + 1));
        // Row 1 is CALLER 20 and row 15 is CALLER 6; the first five callers are left out.
        EXPECT_EQ(callers[i]["name"].text, "CALLER " + std::to_string(20 - i));
        EXPECT_TRUE(callers[i]["download"].boolean);
        EXPECT_FALSE(callers[i]["upload"].boolean);
    }
    // The parser ignores white space between values, so the line ends around the closing brackets
    // are checked on the raw text.
    EXPECT_EQ(written.substr(written.size() - 4), "\n]}\n");
}

}  // namespace
}  // namespace zephr

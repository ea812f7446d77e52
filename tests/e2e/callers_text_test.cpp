// Whole runs on a board whose last caller typed control bytes into the
// name, and the board logged them with the times and the speed: what the
// bulletins and notices show others is the same run for a caller who typed
// '?' in their place, while the work files keep the log's bytes and the
// user file is searched for the name as logged.
#include <gtest/gtest.h>

#include <string>

#include "tests/notice/blocks.h"
#include "tests/support/board.h"

namespace zephr::test {
namespace {

// Every control byte but CR, which ends the log's line, and 26, which ends
// the log itself for reading; a lone LF among them stays inside the name.
// Around them: an OSC 52 clipboard write and a screen clear as a hostile
// caller types them, and two code page 437 glyphs, which stay.
std::string HostileName() {
    std::string name = "EVE\x1B]52;c;aGk=\x07 \x1B[2J\x80\xFF ";
    for (int byte = 0; byte < 32; ++byte)
        if (byte != '\r' && byte != 26) name += static_cast<char>(byte);
    return name + "\x7F" + "END";
}

std::string QuestionMarks(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == '\x7F') c = '?';
    return text;
}

// What the board logged for the last call: the name, the log-on and
// log-off times and the speed, as typed, controls and all.
struct LastCall {
    std::string name;
    std::string on =
        "21\x08"
        "00";
    std::string off =
        "21\x0B"
        "04";
    std::string speed = "96\x1B[K";

    LastCall Shown() const {
        return {QuestionMarks(name), QuestionMarks(on), QuestionMarks(off), QuestionMarks(speed)};
    }
};

// Fourteen plain callers, then the last, who dropped carrier.
std::string CallersLog(const LastCall& last) {
    std::string log;
    for (int i = 1; i <= 14; ++i)
        log += LoggedCall("CALLER " + std::to_string(i), "10:00", "10:30");
    return log + std::string(40, '*') + "\r\n" + last.name + " logged on at 03-03-95 " + last.on +
           " at " + last.speed + " baud\r\n  Loss of carrier\r\n" + last.name +
           " logged off at 03-03-95 " + last.off + "\r\n";
}

// A board for that caller, who is record 2 of the user file by the name as
// logged (when it fits the record's 31 bytes).
void HostileBoard(const Board& board, const LastCall& last) {
    board.Standard(CallersLog(last), "SYSOP", "YNNN");
    board.Write("BBS/MWORK/USERS.DAT",
                std::string(256, 'x') + last.name + std::string(256 - last.name.size(), '\0'));
    board.Write("ZEPHRDRP.ANS", "\x1B[31mCarrier lost.\r\n");
    board.Write("ZEPHRDRP.BBS", "Carrier lost.\r\n");
}

const char* const kShownFiles[] = {"LAST.BBS", "LAST.ANS", "NOTICE.BBS", "NOTICE.ANS"};

// No byte below 32 but CR LF line ends and the ESC of an ESC[...m code.
void ExpectOnlyOwnControls(const std::string& file, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 127) ADD_FAILURE() << file << ": byte 127 at " << i;
        if (byte >= 32) continue;
        if (byte == '\r' && bytes.compare(i, 2, "\r\n") == 0) {
            ++i;
            continue;
        }
        size_t end = bytes.find_first_not_of("0123456789;", i + 2);
        bool colour = byte == 27 && bytes.compare(i, 2, "\x1B[") == 0 && end != std::string::npos &&
                      bytes[end] == 'm';
        if (!colour) ADD_FAILURE() << file << ": byte " << int{byte} << " at " << i;
    }
}

TEST(CallersText, ControlsTypedByACallerShowAsQuestionMarks) {
    const LastCall last{HostileName()};
    Board hostile;
    HostileBoard(hostile, last);
    RunResult run = hostile.Run();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* file : kShownFiles) ExpectOnlyOwnControls(file, hostile.Read(file));
    EXPECT_EQ(hostile.Read("NOTICE.BBS"),
              AsciiBlock(AsciiSentence(QuestionMarks(last.name), "dropped carrier",
                                       "03/03/1995 at 21:05")));

    // The same board for a caller who typed '?' where the controls stand:
    // byte for byte the same bulletins and notices, every row as wide.
    Board plain;
    HostileBoard(plain, last.Shown());
    ASSERT_EQ(plain.Run().status, 0);
    for (const char* file : kShownFiles)
        EXPECT_EQ(Cp437ToUtf8(hostile.Read(file)), Cp437ToUtf8(plain.Read(file))) << file;

    // The selection keeps the log's bytes.
    EXPECT_NE(hostile.Read("TEMP2.ZPH").find(last.name + " logged off at 03-03-95 " + last.off),
              std::string::npos);
}

// The user file is searched for the name as the board logged it.
TEST(CallersText, TheCallerIsLookedUpByTheNameAsLogged) {
    const LastCall last{"ANN\x1B[5m\x07LEE"};
    Board board;
    HostileBoard(board, last);
    ASSERT_EQ(board.Run().status, 0);
    EXPECT_EQ(board.Read("NOTICE.BBS"),
              AsciiBlock(AsciiSentence("ANN?[5m?LEE", "dropped carrier", "03/03/1995 at 21:05")));
    EXPECT_EQ(board.Read("BBS/DISPLAY/2.BBS"), Delivery("Carrier lost.\r\n"));
    EXPECT_EQ(board.Read("BBS/DISPLAY/2.ANS"), Delivery("\x1B[31mCarrier lost.\r\n"));
}

}  // namespace
}  // namespace zephr::test

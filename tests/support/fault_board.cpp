/*
 * Builds the fixed inputs of the fault tests and the personal file expected after a given number
 * of deliveries. The template list serves both sides: SetUpFaultBoard writes each entry to disk as
 * an .ANS and a .BBS file, and Delivered joins the same texts in list order, so reordering the
 * list changes the expected results.
 */
#include "tests/support/fault_board.h"

namespace zephr::test {

std::string FaultGolden(const std::string& name) {
    return ReadFileBytes(std::string(ZEPHR_FIXTURES) + "/faults/" + name);
}

const std::vector<Template>& FaultTemplates() {
    static const std::vector<Template> templates = {
        {"ZEPHRDRP", "\x1B[31mYour carrier dropped.\r\n", "Your carrier dropped.\r\n"},
        {"ZEPHRNEW", "\x1B[32mWelcome, new caller!\r\n", "Welcome, new caller!\r\n\x1A not copied"},
        {"ZEPHRUPL", "\x1B[33mThanks for the upload.", "Thanks for the upload."},
        {"ZEPHRPWD", "\x1B[35mMind your password.\r\n", "Mind your password.\r\n"},
    };
    return templates;
}

std::string Delivered(size_t events, bool ansi) {
    if (events == 0) return kMissing;
    std::string text;
    for (size_t i = 0; i < events; ++i) {
        // The index is unchecked, so events may be at most the number of templates, four.
        const Template& t = FaultTemplates()[i];
        const std::string& source = ansi ? t.ansi : t.ascii;
        // Text ends before the first 0x1A: the ASCII ZEPHRNEW loses " not copied". Without that
        // byte find gives npos and substr takes everything.
        text += "@CLS@\r\n@BREAKOFF@\r\n" + source.substr(0, source.find('\x1A'));
    }
    return text;
}

std::string FaultUsersFile() {
    std::string users;
    for (const char* name : {"SYSOP", "JOHN SMITH", "ANN LEE", "MARY JONES"}) {
        std::string record(256, '\0');
        // Replacing as many bytes as the name has keeps the record at 256, so ANN LEE starts at
        // offset 512.
        record.replace(0, std::string(name).size(), name);
        users += record;
    }
    return users;
}

std::vector<std::string> FaultConfigLines() {
    return {"Fault Board", "SYSOP", "0", "LAST.BBS", "LAST.ANS",   "BBS",
            "Y",           "Y",     "Y", "Y",        "NOTICE.ANS", "NOTICE.BBS"};
}

void SetUpFaultBoard(const Board& board, const std::vector<std::string>& configLines) {
    board.Write("ZEPHR.CFG", ConfigText(configLines));
    board.Write("BBS/MWORK/CALLERS.LOG", FaultGolden("CALLERS.LOG"));
    board.Write("BBS/MWORK/USERS.DAT", FaultUsersFile());
    board.MakeDir("BBS/DISPLAY");
    for (const Template& t : FaultTemplates()) {
        board.Write(t.base + ".ANS", t.ansi);
        board.Write(t.base + ".BBS", t.ascii);
    }
}

}  // namespace zephr::test

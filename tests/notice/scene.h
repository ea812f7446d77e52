// A scratch board for the tests of this folder: the current directory
// while a scene lasts, with a user file, a DISPLAY directory, the clock
// pinned and the status messages collected afresh.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "console/console.h"
#include "notice/delivery.h"
#include "notice/notices.h"
#include "tests/core/scratch.h"
#include "tests/notice/status_log.h"

namespace zephr::test {

// Kept for the whole test binary: the open-file registry holds their addresses.
inline TextHandle gAnsiNotice, gAsciiNotice;

// A user file record: the name area first, the rest blank.
inline std::string Record(const std::string& nameArea) {
    return nameArea + std::string(256 - nameArea.size(), ' ');
}

// The user file holds SYSOP alone, the clock shows 1995-03-03 21:05.
class Scene {
  public:
    Scene() {
        char here[4096];
        EXPECT_NE(getcwd(here, sizeof here), nullptr);
        previous_ = here;
        EXPECT_EQ(chdir(board.Dir().c_str()), 0);
        setenv("ZEPHR_TEST_CLOCK", "1995-03-03 21:05", 1);
        OpenConsole();
        StatusMessages().clear();
        OnStatus() = nullptr;
        board.Write("BBS/MWORK/USERS.DAT", Record("SYSOP"));
        board.MakeDir("BBS/DISPLAY");
        settings.BbsDir = "BBS";
    }
    ~Scene() {
        OnStatus() = nullptr;
        unsetenv("ZEPHR_TEST_CLOCK");
        EXPECT_EQ(chdir(previous_.c_str()), 0);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // One phase with the switches in flags (Y or N for DR, NU, UL, PA); both
    // notice files opened before and closed afterwards, as the run does.
    void Run(const std::string& name, const std::string& offLine,
             const std::string& flags = "YYYY") {
        NoticeSettings switched = settings;
        for (int i = 0; i < kNoticeEvents; ++i) switched.Notify[i] = flags[i] == 'Y';
        BindFile(gAnsiNotice, "NOTICE.ANS");
        BindFile(gAsciiNotice, "NOTICE.BBS");
        EXPECT_FALSE(AppendOrCreate(gAnsiNotice).Failed());
        EXPECT_FALSE(AppendOrCreate(gAsciiNotice).Failed());
        WriteNotices(switched, Text(name), Text(offLine), true, gAnsiNotice, gAsciiNotice);
        shortened = Str(NoticeName(Text(name)));
        EXPECT_FALSE(CloseText(gAsciiNotice).Failed());
        EXPECT_FALSE(CloseText(gAnsiNotice).Failed());
    }
    std::string Ansi() const { return board.Read("NOTICE.ANS"); }
    std::string Ascii() const { return board.Read("NOTICE.BBS"); }

    Board board;
    NoticeSettings settings;  // BbsDir BBS, switches off; notices NOTICE.ANS and NOTICE.BBS
    std::string shortened;

  private:
    std::string previous_;
};

}  // namespace zephr::test

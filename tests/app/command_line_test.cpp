// The command line of the hosted builds, read in-process: what each line
// asks for, the directory of -C and the words of a misuse.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephr {
namespace {

std::string Show(const char* text) {
    return text == nullptr ? "(none)" : text;
}

TEST(CommandLine, EachLineAsksForOneThing) {
    struct Case {
        std::vector<const char*> arguments;
        bool slashHelp;
        Request request;
        const char* directory;
        const char* complaint;
        const char* argument;
    } cases[] = {
        {{}, false, Request::Run, nullptr, nullptr, nullptr},
        {{"-h"}, false, Request::Help, nullptr, nullptr, nullptr},
        {{"--help"}, false, Request::Help, nullptr, nullptr, nullptr},
        {{"/?"}, true, Request::Help, nullptr, nullptr, nullptr},
        {{"/?"}, false, Request::Misuse, nullptr, "unknown argument", "/?"},
        {{"--version"}, false, Request::Version, nullptr, nullptr, nullptr},
        {{"-C", "/srv/bbs"}, false, Request::Run, "/srv/bbs", nullptr, nullptr},
        {{"-C", "C:\\BBS\\ZEPHR"}, true, Request::Run, "C:\\BBS\\ZEPHR", nullptr, nullptr},
        // An option's word is taken as it stands, even one that looks like an option.
        {{"-C", "--help"}, false, Request::Run, "--help", nullptr, nullptr},
        {{"-C", ""}, false, Request::Run, "", nullptr, nullptr},
        // Help and version are answered where they come; a misuse before them wins.
        {{"-C", "/srv/bbs", "--help"}, false, Request::Help, nullptr, nullptr, nullptr},
        {{"--version", "--bogus"}, false, Request::Version, nullptr, nullptr, nullptr},
        {{"--bogus", "--help"}, false, Request::Misuse, nullptr, "unknown argument", "--bogus"},
        {{"-C"}, false, Request::Misuse, nullptr, "-C wants a directory", nullptr},
        {{"-C", "a", "-C", "b"}, false, Request::Misuse, nullptr, "-C given twice", nullptr},
        {{"board"}, false, Request::Misuse, nullptr, "unknown argument", "board"},
        // As getopt reads them: the word of -C attached, short options run
        // together, "--" ending the options (and no operand is taken).
        {{"-Cboard"}, false, Request::Run, "board", nullptr, nullptr},
        {{"-C/srv/bbs"}, false, Request::Run, "/srv/bbs", nullptr, nullptr},
        {{"-hC", "/srv/bbs"}, false, Request::Help, nullptr, nullptr, nullptr},
        {{"-Ch"}, false, Request::Run, "h", nullptr, nullptr},
        {{"-Ca", "-Cb"}, false, Request::Misuse, nullptr, "-C given twice", nullptr},
        {{"-xh"}, false, Request::Misuse, nullptr, "unknown argument", "-xh"},
        {{"--"}, false, Request::Run, nullptr, nullptr, nullptr},
        {{"-C", "/srv/bbs", "--"}, false, Request::Run, "/srv/bbs", nullptr, nullptr},
        {{"--", "--help"}, false, Request::Misuse, nullptr, "unknown argument", "--help"},
        {{"--", "-C", "x"}, false, Request::Misuse, nullptr, "unknown argument", "-C"},
        {{"--", "/?"}, true, Request::Misuse, nullptr, "unknown argument", "/?"},
        {{"--", "--"}, false, Request::Misuse, nullptr, "unknown argument", "--"},
        {{"---"}, false, Request::Misuse, nullptr, "unknown argument", "---"},
        {{"-H"}, false, Request::Misuse, nullptr, "unknown argument", "-H"},
        {{"--help="}, false, Request::Misuse, nullptr, "unknown argument", "--help="},
        {{"-"}, false, Request::Misuse, nullptr, "unknown argument", "-"},
        {{""}, false, Request::Misuse, nullptr, "unknown argument", ""},
        {{"-C", "/srv/bbs", "extra"}, false, Request::Misuse, nullptr, "unknown argument", "extra"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* word : c.arguments) line += std::string(" [") + word + "]";
        SCOPED_TRACE("zephr" + line + (c.slashHelp ? " (slash help)" : ""));
        CommandLine got =
            ParseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data(), c.slashHelp);
        EXPECT_EQ(static_cast<int>(got.request), static_cast<int>(c.request));
        EXPECT_EQ(Show(got.directory), Show(c.directory));
        EXPECT_EQ(Show(got.complaint), Show(c.complaint));
        EXPECT_EQ(Show(got.argument), Show(c.argument));
    }
}

// --check goes with the run's place, before or after -C; help and version
// still win where they come.
TEST(CommandLine, CheckAsksForTheCheckInThePlaceOfTheRun) {
    const struct {
        std::vector<const char*> arguments;
        bool check;
        const char* directory;
    } cases[] = {
        {{"--check"}, true, nullptr},
        {{"-C", "/srv/bbs", "--check"}, true, "/srv/bbs"},
        {{"--check", "-C", "/srv/bbs"}, true, "/srv/bbs"},
        {{"-C", "--check"}, false, "--check"},
    };
    for (const auto& c : cases) {
        CommandLine got =
            ParseCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data(), false);
        EXPECT_EQ(static_cast<int>(got.request), static_cast<int>(Request::Run));
        EXPECT_EQ(got.check, c.check);
        EXPECT_EQ(Show(got.directory), Show(c.directory));
    }
    const char* helpToo[] = {"--check", "--help"};
    EXPECT_EQ(static_cast<int>(ParseCommandLine(2, helpToo, false).request),
              static_cast<int>(Request::Help));
}

// The words of -C point into the command line itself: nothing is copied.
TEST(CommandLine, TheDirectoryIsTheArgumentItself) {
    const char* arguments[] = {"-C", "/srv/bbs/zephr"};
    EXPECT_EQ(ParseCommandLine(2, arguments, false).directory, arguments[1]);
    const char* attached[] = {"-C/srv/bbs/zephr"};
    EXPECT_EQ(ParseCommandLine(1, attached, false).directory, attached[0] + 2);
}

}  // namespace
}  // namespace zephr

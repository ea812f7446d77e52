#include "app/command_line.h"

#include "core/bytes.h"
#include "core/stop.h"
#include "platform/files.h"
#include "platform/process.h"

#ifndef ZEPHR_VERSION
#error "the build gives ZEPHR_VERSION, the project's version"
#endif

namespace zephr {

namespace {

bool EqualTexts(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

const uint8_t* Bytes(const char* text) {
    return reinterpret_cast<const uint8_t*>(text);
}

CommandLine Asked(Request request) {
    CommandLine line;
    line.request = request;
    return line;
}

CommandLine Misused(const char* complaint, const char* argument = nullptr) {
    CommandLine line = Asked(Request::Misuse);
    line.complaint = complaint;
    line.argument = argument;
    return line;
}

using LineWriter = bool (*)(const uint8_t*, int32_t);

// False when the line could not be written whole.
bool Say(LineWriter write, const char* text) {
    return write(Bytes(text), TextLength(text));
}

// slashHelp: the Windows form, where /? asks too, the drives are Windows'
// own and the manual is zephr.txt beside the program. full: for --help, with
// the environment and the exit statuses; a misuse gets the options alone.
bool ShowUsage(LineWriter write, bool slashHelp, bool full) {
    static const char* const kHead[] = {
        "Usage: zephr [-C DIR] [--check] [--full]",
        "Rebuilds the last-callers bulletins of the board whose ZEPHR.CFG is in the",
        "current directory, and reports on its most recent caller.",
        "  -C DIR      run in DIR instead of the current directory",
        "  --check     check what a run needs, one line each; nothing is written",
        "  --full      read the whole callers log, not only what came since the last run",
    };
    static const char* const kEnvironment[] = {
        "",
        "Environment:",
        "  ZEPHR_DRIVE_A to ZEPHR_DRIVE_Z  the folder that a drive letter in ZEPHR.CFG",
        "                                  stands for (ZEPHR_DRIVE_C=/srv/bbs: C:\\BBS)",
    };
    static const char* const kExitStatus[] = {
        "",
        "Exit status:",
        "  0    done",
        "  3    ZEPHR.CFG not found, or a file in a missing directory",
        "  4    the callers log not found, or too many open files",
        "  2, 5, 6, 101, 106, 150-162  a file operation failed: the DOS error code",
        "  5    also: another run kept its turn for two minutes; nothing was written",
        "  64   the command line was not understood",
    };
    bool said = true;
    for (const char* line : kHead) said = said && Say(write, line);
    said = said && Say(write, slashHelp ? "  -h, --help  show this text (/? as well)"
                                        : "  -h, --help  show this text");
    said = said && Say(write, "  --version   show the version");
    if (!full) return said;
    if (!slashHelp)
        for (const char* line : kEnvironment) said = said && Say(write, line);
    for (const char* line : kExitStatus) said = said && Say(write, line);
    said = said && Say(write, slashHelp ? "  255  broken off: Ctrl-C or Ctrl-Break"
                                        : "  255  broken off: Ctrl-C, SIGTERM, SIGHUP or SIGQUIT");
    said = said && Say(write, "");
    return said &&
           Say(write, slashHelp ? "Everything else: see zephr(1), in zephr.txt beside zephr.exe."
                                : "Everything else: see zephr(1) (man zephr).");
}

// Standard error takes what it can: nothing is left to tell a failure to.
bool WriteStandardError(const uint8_t* text, int32_t length) {
    platform::WriteStandardErrorLine(text, length);
    return true;
}

// A usage or version that did not reach standard output (a full disk, a
// closed pipe) is not an answer: told on standard error, ended with 101.
[[noreturn]] void EndAnswered(bool said) {
    if (said) platform::EndProcess(0);
    ErrorLine().Add("cannot write to standard output: ").Add(CodeWords(kDiskWriteError)).Send();
    platform::EndProcess(kDiskWriteError);
}

// Short options as getopt reads them: run together in one word, the word
// of -C attached (-CDIR) or the next one. A flag that takes nothing and
// lets the run go on would break out of the switch to the next letter.
CommandLine ReadShortOptions(const char* word, int* next, int count, const char* const* arguments,
                             CommandLine line) {
    for (const char* option = word + 1; *option != '\0'; ++option) {
        switch (*option) {
            case 'h':
                return Asked(Request::Help);  // answered where it comes, as --help
            case 'C':
                if (line.directory != nullptr) return Misused("-C given twice");
                if (option[1] != '\0') {
                    line.directory = option + 1;
                } else {
                    if (*next == count) return Misused("-C wants a directory");
                    line.directory = arguments[(*next)++];
                }
                return line;  // the rest of the word, or the next one, was its directory
            default:
                return Misused("unknown argument", word);
        }
    }
    return line;
}

}  // namespace

CommandLine ParseCommandLine(int count, const char* const* arguments, bool slashHelp) {
    CommandLine line;
    bool optionsEnded = false;  // after "--" every word is an operand, and none is taken
    for (int next = 0; next < count;) {
        const char* argument = arguments[next++];
        if (!optionsEnded) {
            if (EqualTexts(argument, "--")) {
                optionsEnded = true;
                continue;
            }
            if (EqualTexts(argument, "--help") || (slashHelp && EqualTexts(argument, "/?")))
                return Asked(Request::Help);
            if (EqualTexts(argument, "--version")) return Asked(Request::Version);
            if (EqualTexts(argument, "--check")) {
                line.check = true;
                continue;
            }
            if (EqualTexts(argument, "--full")) {
                line.full = true;
                continue;
            }
            if (argument[0] == '-' && argument[1] != '\0' && argument[1] != '-') {
                line = ReadShortOptions(argument, &next, count, arguments, line);
                if (line.request != Request::Run) return line;
                continue;
            }
        }
        return Misused("unknown argument", argument);
    }
    return line;
}

void FollowCommandLine(const CommandLine& line, bool slashHelp) {
    switch (line.request) {
        case Request::Run:
            break;
        case Request::Help:
            EndAnswered(ShowUsage(platform::WriteStandardOutputLine, slashHelp, true));
        case Request::Version:
            EndAnswered(Say(platform::WriteStandardOutputLine, "zephr " ZEPHR_VERSION));
        case Request::Misuse: {
            ErrorLine complaint;
            complaint.Add(line.complaint);
            if (line.argument != nullptr)
                complaint.Add(": ").Add(Bytes(line.argument), TextLength(line.argument));
            complaint.Send();
            (void)ShowUsage(WriteStandardError, slashHelp, false);
            platform::EndProcess(kExitMisuse);
        }
    }
    if (line.directory == nullptr) return;
    IoStatus changed = platform::ChangeDirectory(line.directory);
    if (!changed.Failed()) return;
    ErrorLine()
        .Add("cannot change to ")
        .Add(Bytes(line.directory), TextLength(line.directory))
        .Add(": ")
        .Add(CodeWords(changed.Code()))
        .Send();
    platform::EndProcess(changed.Code());
}

}  // namespace zephr

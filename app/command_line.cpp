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

bool Same(const char* a, const char* b) {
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

void Say(void (*write)(const uint8_t*, int32_t), const char* text) {
    write(Bytes(text), TextLength(text));
}

void ShowUsage(void (*write)(const uint8_t*, int32_t), bool slashHelp) {
    Say(write, "Usage: zephr [-C DIR] [--check]");
    Say(write, "Rebuilds the last-callers bulletins of the board whose ZEPHR.CFG is in the");
    Say(write, "current directory, and reports on its most recent caller.");
    Say(write, "  -C DIR      run in DIR instead of the current directory");
    Say(write, "  --check     check what a run needs, one line each; nothing is written");
    Say(write,
        slashHelp ? "  -h, --help  show this text (/? as well)" : "  -h, --help  show this text");
    Say(write, "  --version   show the version");
}

}  // namespace

CommandLine ParseCommandLine(int count, const char* const* arguments, bool slashHelp) {
    CommandLine line;
    for (int i = 0; i < count; ++i) {
        const char* argument = arguments[i];
        if (Same(argument, "-h") || Same(argument, "--help") || (slashHelp && Same(argument, "/?")))
            return Asked(Request::Help);
        if (Same(argument, "--version")) return Asked(Request::Version);
        if (Same(argument, "--check")) {
            line.check = true;
            continue;
        }
        if (!Same(argument, "-C")) return Misused("unknown argument", argument);
        if (line.directory != nullptr) return Misused("-C given twice");
        if (i + 1 == count) return Misused("-C wants a directory");
        line.directory = arguments[++i];
    }
    return line;
}

void FollowCommandLine(const CommandLine& line, bool slashHelp) {
    switch (line.request) {
        case Request::Run:
            break;
        case Request::Help:
            ShowUsage(platform::WriteStandardOutputLine, slashHelp);
            platform::EndProcess(0);
        case Request::Version:
            Say(platform::WriteStandardOutputLine, "zephr " ZEPHR_VERSION);
            platform::EndProcess(0);
        case Request::Misuse: {
            ErrorLine complaint;
            complaint.Add(line.complaint);
            if (line.argument != nullptr)
                complaint.Add(": ").Add(Bytes(line.argument), TextLength(line.argument));
            complaint.Send();
            ShowUsage(platform::WriteStandardErrorLine, slashHelp);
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

#include "core/stop.h"

#include "core/bytes.h"
#include "core/short_text.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zephr {

namespace {

void (*gBreakEcho)() = nullptr;

// The flushes given to FlushAtStop: the text files' one, with room to spare.
constexpr int kStopFlushes = 4;
void (*gStopFlushes[kStopFlushes])() = {};

void FlushForStop() {
    for (void (*flush)() : gStopFlushes)
        if (flush != nullptr) flush();
}

struct Words {
    int16_t code;
    const char* words;
};

// The one table of the words for the codes. 106 can only come from line 3
// of ZEPHR.CFG, the one number the program reads; the device errors that
// have no entry of their own share theirs.
constexpr Words kCodeWords[] = {
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {kInvalidDrive, "drive not mapped"},  // the line says more where it knows the name
#if __STDC_HOSTED__  // DOS, built freestanding, has no links: its full data segment is spared
    {kLinkRefused, "a symbolic link the run may not follow"},
    {kNotPlainFile, "a pipe, a device or a socket where the run needs a plain file"},
    {kNotRootsOwn,
     "another account can change it or its folder, and a run as root reads only files root "
     "alone can change: run zephr as the board's own user, or make the file root's and "
     "writable by root alone, in a folder only root can write (or one with the sticky bit)"},
#endif
    {kDiskWriteError, "disk full"},
    {kFileNotOpen, "file not open"},
    {kFileNotOpenForInput, "file not open for reading"},
    {kFileNotOpenForOutput, "file not open for writing"},
    {kInvalidNumericFormat, "invalid number on line 3"},
    {kWriteProtected, "write-protected"},
    {kDriveNotReady, "drive not ready"},
    {kGeneralFailure, "general failure"},
    {kUserBreak, "user break"},
};
// The device errors: 150 plus DOS's critical-error number, 0 to 12.
constexpr int kFirstDeviceError = kWriteProtected;
constexpr int kLastDeviceError = kGeneralFailure;

ShortText ThreeDigits(int code) {
    ShortText text;
    text.AppendByte(static_cast<uint8_t>('0' + code / 100 % 10));
    text.AppendByte(static_cast<uint8_t>('0' + code / 10 % 10));
    text.AppendByte(static_cast<uint8_t>('0' + code % 10));
    return text;
}

// Straight to the standard output, past every handle: nothing may stand in its way.
void WriteStandardOutput(const ShortText& text) {
    int32_t done = 0;
    while (done < text.Length()) {
        int32_t put = 0;
        IoStatus s = platform::FileWrite(platform::StandardOutput(), text.Bytes() + done,
                                         text.Length() - done, &put);
        if (s.Failed() || put <= 0) return;
        done += put;
    }
}

// "zephr: NAME: cause (Runtime error NNN at F:L)"; a handle with an empty
// name writes the standard output.
void SayWhy(int code, const ShortText& message, const ShortText* file, const char* role,
            const char* cause) {
    const uint8_t* name = file != nullptr ? file->Bytes() : nullptr;
    const int32_t length = file != nullptr ? NameLength(*file) : 0;
    ErrorLine line;
    if (file != nullptr) {
        if (role != nullptr) line.Add(role);
        if (length == 0)
            line.Add("standard output");
        else
            line.AddNameTried(name, length);
        line.Add(": ");
    }
    if (cause != nullptr) {
        line.Add(cause);
    } else if (code == kInvalidDrive && length > 0) {
        const uint8_t letter[1] = {UpperCase(name[0])};
        line.Add("drive ").Add(letter, 1).Add(": is not mapped; set ZEPHR_DRIVE_").Add(letter, 1);
        line.Add(" to the folder that holds it");
    } else {
        line.Add(CodeWords(code));
#if __STDC_HOSTED__  // DOS files have no owner, and its full data segment is spared the words
        if (code == kAccessDenied && length > 0) line.AddOtherOwner(name, length);
#endif
    }
    line.Add(" (").Add(message).Add(")").SendToSysop();
}

}  // namespace

// A name on a drive that is not there is a path not found; a link refused,
// a pipe where a file is read and a file root may not trust are access
// denied.
int ExitCodeOf(int code) {
    if (code == kInvalidDrive) return kPathNotFound;
    if (code == kLinkRefused || code == kNotPlainFile || code == kNotRootsOwn) return kAccessDenied;
    return code;
}

namespace {

[[noreturn]] void Stop(FileStatus status, CallSite site, const char* role, const char* cause) {
    if (status.Code() == kUserBreak) StopForBreak();
    const int code = ExitCodeOf(status.Code());
    FlushForStop();
    ShortText message = ShortText("Runtime error ") + ThreeDigits(code) + " at " +
                        ShortText(site.function) + ":" + IntToText(site.line);
    WriteStandardOutput(message + ".\r\n");
    SayWhy(status.Code(), message, status.Name(), role, cause);
    platform::EndProcess(code);
}

}  // namespace

void FlushAtStop(void (*flush)()) {
    for (void (*&slot)() : gStopFlushes)
        if (slot == nullptr || slot == flush) {
            slot = flush;
            return;
        }
    // More parts with written bytes than the list holds, which no input can
    // bring about: the bytes of one would be lost at a stop.
    __builtin_trap();
}

void SetBreakEcho(void (*echo)()) {
    gBreakEcho = echo;
}

const char* CodeWords(int code) {
    for (const Words& entry : kCodeWords)
        if (entry.code == code) return entry.words;
    if (code >= kFirstDeviceError && code <= kLastDeviceError) return "device error";
    return "failed";
}

void StopWithIoError(FileStatus status, CallSite site, const char* role) {
    Stop(status, site, role, nullptr);
}

void StopForCause(IoStatus status, const ShortText& name, const char* cause, CallSite site) {
    Stop(FileStatus(status, name), site, nullptr, cause);
}

void StopForBreak() {
    (void)platform::TakeBreak();
    if (gBreakEcho != nullptr) gBreakEcho();
    FlushForStop();
    ErrorLine().Add("stopped by a ").Add(CodeWords(kUserBreak)).SendToSysop();
    platform::EndProcess(kUserBreak);
}

ErrorLine::ErrorLine() {
    Add("zephr: ");
}

ErrorLine& ErrorLine::Add(const char* words) {
    for (; *words != '\0' && length_ < kErrorLineCapacity; ++words)
        bytes_[length_++] = static_cast<uint8_t>(*words);
    return *this;
}

ErrorLine& ErrorLine::Add(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count && length_ < kErrorLineCapacity; ++i)
        bytes_[length_++] = ShownByte(bytes[i]);
    return *this;
}

ErrorLine& ErrorLine::AddCurrentDirectory() {
    int32_t length = platform::CurrentDirectory(bytes_ + length_, kErrorLineCapacity - length_);
    if (length <= 0) return Add("the current directory");
    for (int32_t end = length_ + length; length_ < end; ++length_)
        bytes_[length_] = ShownByte(bytes_[length_]);
    return *this;
}

namespace {

// A name that starts at the current directory: no root, no drive.
bool IsRelativeName(const uint8_t* name, int32_t length) {
    if (length == 0 || name[0] == '\\' || name[0] == '/') return false;
    const uint8_t letter = UpperCase(name[0]);
    return !(length >= 2 && name[1] == ':' && letter >= 'A' && letter <= 'Z');
}

}  // namespace

ErrorLine& ErrorLine::AddNameTried(const uint8_t* name, int32_t length) {
    if (length > kNameLimit) length = kNameLimit;
    Add(name, length);
    uint8_t tried[kErrorLineCapacity];
    const int32_t described = platform::DescribeDriveName(name, length, tried, sizeof tried);
    if (described > 0) {
        byDriveSetting_ = true;
        return Add(" (").Add(tried, described).Add(")");
    }
    if (IsRelativeName(name, length)) Add(" (in ").AddCurrentDirectory().Add(")");
    return *this;
}

ErrorLine& ErrorLine::AddOtherOwner(const uint8_t* name, int32_t length) {
    uint8_t owner[kErrorLineCapacity];
    const int32_t named = platform::OtherOwnerName(name, length, owner, sizeof owner);
    if (named == 0) return *this;
    return Add(", it belongs to ")
        .Add(owner, named)
        .Add(" (a run as ")
        .Add(owner, named)
        .Add(" made it?)");
}

ErrorLine& ErrorLine::AddNameTried(const ShortText& name) {
    return AddNameTried(name.Bytes(), name.Length());
}

ErrorLine& ErrorLine::AddNoCallIn(const ShortText& log, int64_t size) {
    constexpr int64_t kMostShown = 2147483647;
    AddNameTried(log).Add(" holds ");
    Add(IntToText(static_cast<int32_t>(size < kMostShown ? size : kMostShown)));
    return Add(
        " bytes but no call: no line of 40 asterisks followed by a logged-on line (a log "
        "of another board, or line ends other than CR LF, CR or LF?)");
}

void ErrorLine::Report() const {
    constexpr int32_t kPrefix = 7;  // "zephr: "
    platform::WriteStandardOutputLine(bytes_ + kPrefix, length_ - kPrefix);
}

void ErrorLine::Send() const {
    platform::WriteStandardErrorLine(bytes_, length_);
}

void ErrorLine::SendToSysop() const {
    if (platform::StandardErrorIsTerminal())
        platform::KeepStandardErrorLine(bytes_, length_);
    else
        Send();
}

}  // namespace zephr

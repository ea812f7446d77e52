#include "core/stop.h"

#include "core/short_text.h"
#include "core/text_handle.h"
#include "platform/files.h"
#include "platform/process.h"

namespace zephr {

namespace {

void (*gBreakEcho)() = nullptr;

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
        int code = platform::FileWrite(platform::StandardOutput(), text.Bytes() + done,
                                       text.Length() - done, &put);
        if (code != kIoOk || put <= 0) return;
        done += put;
    }
}

}  // namespace

void SetBreakEcho(void (*echo)()) { gBreakEcho = echo; }

void StopOnIoError(IoStatus status, CallSite site) {
    if (!status.Failed()) return;
    if (status.Code() == kUserBreak) StopForBreak();
    FlushOpenHandlesForStop();
    ShortText message = ShortText("Runtime error ") + ThreeDigits(status.Code()) + " at " +
                        ShortText(site.function) + ":" + IntToText(site.line) + ".\r\n";
    WriteStandardOutput(message);
    platform::EndProcess(status.Code());
}

void StopForBreak() {
    (void)platform::TakeBreak();
    if (gBreakEcho != nullptr) gBreakEcho();
    FlushOpenHandlesForStop();
    platform::EndProcess(kUserBreak);
}

}  // namespace zephr

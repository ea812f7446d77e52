#include "platform/process.h"

#include <stdlib.h>
#include <windows.h>

#include "platform/common/kept_lines.h"
#include "platform/common/process_end.h"
#include "platform/limits.h"

namespace zephr::platform {

namespace {

volatile LONG gBreakNoted = 0;

// Ctrl-C and Ctrl-Break are noted; the run acts on them after its next console write.
BOOL WINAPI NoteBreak(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&gBreakNoted, 1);
    return TRUE;
}

}  // namespace

void StartProcess() {
    SetConsoleCtrlHandler(NoteBreak, TRUE);
    // Device errors fail the call with a code instead of asking on the screen.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool TakeBreak() {
    return InterlockedExchange(&gBreakNoted, 0) != 0;
}

bool BreakPending() {
    return gBreakNoted != 0;
}

void HoldForTest(TestHold step) {
    const char* pipe =
        TestSetting(step == TestHold::CallersLog ? "ZEPHR_TEST_HOLD_LOG" : "ZEPHR_TEST_HOLD_USERS");
    if (pipe == nullptr) return;
    HANDLE file = CreateFileA(pipe, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    char bytes[64];
    DWORD got = 0;
    while (!BreakPending() && ReadFile(file, bytes, sizeof bytes, &got, nullptr) && got > 0) {
    }
    CloseHandle(file);
}

bool CommandSwitchGiven(char) {
    return false;
}

const char* TestSetting(const char* name) {
    return getenv(name);
}

namespace {

// The text and its line end in one WriteFile, so that lines of runs that
// share a log do not mix; the longest line is the sysop's, and what is
// longer than that is cut. False when it did not go out whole.
bool WriteLine(DWORD which, const uint8_t* text, int32_t length) {
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    char line[kErrorLineCapacity + 2];
    constexpr int32_t kRoom = static_cast<int32_t>(sizeof line) - 2;
    int32_t size = length < kRoom ? length : kRoom;
    for (int32_t i = 0; i < size; ++i) line[i] = static_cast<char>(text[i]);
    line[size++] = '\r';
    line[size++] = '\n';
    for (int32_t done = 0; done < size;) {
        DWORD put = 0;
        if (!WriteFile(handle, line + done, static_cast<DWORD>(size - done), &put, nullptr))
            return false;
        if (put == 0) return false;
        done += static_cast<int32_t>(put);
    }
    return true;
}

}  // namespace

void WriteStandardErrorLine(const uint8_t* text, int32_t length) {
    (void)WriteLine(STD_ERROR_HANDLE, text, length);
}

bool WriteStandardOutputLine(const uint8_t* text, int32_t length) {
    return WriteLine(STD_OUTPUT_HANDLE, text, length);
}

namespace {

// A console or file takes the lines as they come.
bool StandardErrorTakesOutput() {
    return true;
}

}  // namespace

void ExitAfterTerminal(int status) {
    WriteKeptLines(StandardErrorTakesOutput);
    ExitProcess(static_cast<UINT>(status));
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int32_t CurrentDirectory(uint8_t* into, int32_t capacity) {
    char directory[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory) return 0;
    int32_t taken = static_cast<int32_t>(length);
    if (taken > capacity) taken = capacity;
    for (int32_t i = 0; i < taken; ++i) into[i] = static_cast<uint8_t>(directory[i]);
    return taken;
}

}  // namespace zephr::platform

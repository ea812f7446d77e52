// Zephrandolin: rebuilds the "last callers" bulletins of a board from its
// callers log and reports on the most recent caller. No arguments, no input.
#include "app/run.h"
#include "platform/process.h"

int main() {
    zephr::platform::StartProcess();
    zephr::RunZephr();
}

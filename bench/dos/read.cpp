// BREAD.EXE, a reference of the DOS bench: reads the file named on its
// command line in 512-byte pieces with int 21h 3Fh and does nothing else,
// the least any program that reads the log does. Exit status 1 when the
// file cannot be opened or read.
#include "bench/dos/reference.h"

namespace {
uint8_t piece[512];
}

int main() {
    uint16_t handle = zephr::bench::dos::OpenNamedFile();
    if (handle == 0) return 1;
    uint16_t status = zephr::bench::dos::ReadThrough(handle, piece);
    if (status == 0) return 0;
    zephr::bench::dos::PrintLine(reinterpret_cast<const uint8_t*>("read failed, DOS error"), 22,
                                 status);
    return 1;
}

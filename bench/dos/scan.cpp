// BSCAN.EXE, a reference of the DOS bench: reads the file named on its
// command line as BREAD.EXE does and finds every CR in each piece with
// repne scasb, the least a program that finds the log's lines does. It
// prints the count, so that the search cannot be left out. Exit status 1
// when the file cannot be opened or read.
#include "bench/dos/reference.h"

namespace {
uint8_t piece[512];
}

int main() {
    uint16_t handle = zephr::bench::dos::OpenNamedFile();
    if (handle == 0) return 1;
    uint32_t crs = 0;
    uint16_t status = zephr::bench::dos::CountCrsThrough(handle, piece, &crs);
    if (status != 0) {
        zephr::bench::dos::PrintLine(reinterpret_cast<const uint8_t*>("read failed, DOS error"), 22,
                                     status);
        return 1;
    }
    zephr::bench::dos::PrintLine(reinterpret_cast<const uint8_t*>("CRs"), 3, crs);
    return 0;
}

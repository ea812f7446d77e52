// The file work of one run and nothing else: the yardstick the benchmark
// holds the program against. It reads the callers log, writes as many bytes
// as the run's TEMP1.ZPH holds and reads them back, writes as many as its
// TEMP2.ZPH holds (over the one the run before left) and reads them back,
// then erases the first file. Every write but the last of a file starts
// and ends on a 4 KiB page; the writes of a file go out as its source is
// read, in proportion, as a run's do.
//
//   zephr_floor <callers log> <temp1 bytes> <temp2 bytes> <dir> [block bytes]
//
// Its files are FLOOR1.TMP and FLOOR2.TMP in <dir>; FLOOR2.TMP is left.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Buffer {
    uint8_t* bytes;
    size_t size;
};

[[noreturn]] void Fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

int Open(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) Fail(path);
    return fd;
}

void WriteAll(int fd, const uint8_t* bytes, size_t count, const std::string& path) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n <= 0) Fail(path);
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

// Reads the source through; while it does, writes `target` bytes to out
// (when out >= 0) in whole blocks, keeping pace with the share read.
uint64_t Pass(int in, uint64_t sourceSize, int out, uint64_t target, Buffer& buffer,
              const std::string& outPath) {
    const size_t block = buffer.size;
    uint64_t read = 0, written = 0;
    for (;;) {
        ssize_t n = ::read(in, buffer.bytes, block);
        if (n < 0) Fail("read");
        if (n == 0) break;
        read += static_cast<uint64_t>(n);
        if (out < 0 || sourceSize == 0) continue;
        uint64_t due = static_cast<uint64_t>(static_cast<double>(target) * read / sourceSize);
        if (due > target) due = target;
        while (due - written >= block) {
            WriteAll(out, buffer.bytes, block, outPath);
            written += block;
        }
    }
    // The rest, in whole blocks and a last short one.
    while (out >= 0 && written < target) {
        size_t piece = target - written < block ? static_cast<size_t>(target - written) : block;
        WriteAll(out, buffer.bytes, piece, outPath);
        written += piece;
    }
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <callers log> <temp1 bytes> <temp2 bytes> <dir> [block bytes]\n",
                     argv[0]);
        return 2;
    }
    const std::string log = argv[1];
    const uint64_t temp1 = std::strtoull(argv[2], nullptr, 10);
    const uint64_t temp2 = std::strtoull(argv[3], nullptr, 10);
    const std::string dir = argv[4];
    const size_t block = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 262144;
    if (block < 4096 || block % 4096 != 0) {
        std::fprintf(stderr, "the block must be a whole number of 4 KiB pages\n");
        return 2;
    }
    const std::string first = dir + "/FLOOR1.TMP", second = dir + "/FLOOR2.TMP";
    // On a page of its own: a copy into memory that starts a few bytes past a
    // page costs some processors three times as much.
    Buffer buffer{static_cast<uint8_t*>(std::aligned_alloc(4096, block)), block};
    std::memset(buffer.bytes, 'x', block);

    int in = Open(log, O_RDONLY);
    int out = Open(first, O_RDWR | O_CREAT | O_TRUNC);
    off_t size = lseek(in, 0, SEEK_END);
    lseek(in, 0, SEEK_SET);
    Pass(in, static_cast<uint64_t>(size), out, temp1, buffer, first);
    close(in);
    close(out);

    in = Open(first, O_RDONLY);
    out = Open(second, O_RDWR | O_CREAT | O_TRUNC);
    Pass(in, temp1, out, temp2, buffer, second);
    close(in);
    close(out);
    if (unlink(first.c_str()) != 0) Fail(first);

    in = Open(second, O_RDONLY);
    Pass(in, temp2, -1, 0, buffer, second);
    close(in);
    return 0;
}

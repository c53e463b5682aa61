// The floor of a run, for the benchmark (tools/bench.py compiles it): the
// least a program can do that reads the quote list twice and replaces two
// screens durably. It reads the list twice to its end, then for each
// screen writes a new file of the screen's size beside it, syncs it and
// renames it over the screen, and last syncs the directory once.
//
// Usage: bench_floor LIST DIRECTORY ANS_BYTES ASC_BYTES
// Exit status 0, or 1 with the failed call on standard error.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& name) {
    std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
    std::exit(1);
}

// Reads the whole file in blocks, as the program does, and looks at none
// of it: the kernel's copy alone. Gives the number of bytes read.
std::size_t read_through(const std::string& name, std::vector<char>& block) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("open", name);
    std::size_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0) fail("read", name);
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return total;
}

// A new file of `size` bytes in place of `name`: write, sync, rename.
void replace(const std::string& directory, const std::string& name, std::size_t size) {
    const std::string target = directory + "/" + name;
    const std::string temporary = directory + "/.floor-" + name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("open", temporary);
    const std::string screen(size, 'x');
    if (::write(fd, screen.data(), screen.size()) != static_cast<ssize_t>(screen.size()))
        fail("write", temporary);
    if (::fsync(fd) != 0) fail("fsync", temporary);
    if (::close(fd) != 0) fail("close", temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail("rename", target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_floor LIST DIRECTORY ANS_BYTES ASC_BYTES\n");
        return 2;
    }
    const std::string list = argv[1];
    const std::string directory = argv[2];
    std::vector<char> block(124 * 1024);
    const std::size_t first = read_through(list, block);
    const std::size_t second = read_through(list, block);
    if (first != second) return 1;
    replace(directory, "QUOTE.ANS", std::strtoul(argv[3], nullptr, 10));
    replace(directory, "QUOTE.ASC", std::strtoul(argv[4], nullptr, 10));
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("open", directory);
    if (::fsync(fd) != 0) fail("fsync", directory);
    ::close(fd);
    return 0;
}

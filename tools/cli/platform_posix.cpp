// The command on POSIX systems: the arguments are taken as they come (UTF-8
// in a UTF-8 locale), files through the system calls.
#include "platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gexo_cli::platform {

int open_read(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int open_write(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void close(int fd) {
    ::close(fd);
}

std::ptrdiff_t read(int fd, char* data, std::size_t n) {
    return ::read(fd, data, n);
}

std::ptrdiff_t write(int fd, const char* data, std::size_t n) {
    return ::write(fd, data, n);
}

bool regular_file(int fd, file_facts& facts) {
    struct stat sb {};
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
    facts.size = static_cast<std::uint64_t>(sb.st_size);
    facts.device = static_cast<std::uint64_t>(sb.st_dev);
    facts.inode = static_cast<std::uint64_t>(sb.st_ino);
    return true;
}

namespace {

bool pipe_of(const struct stat& sb, file_facts& facts) {
    if (!S_ISFIFO(sb.st_mode)) return false;
    facts.size = 0;
    facts.device = static_cast<std::uint64_t>(sb.st_dev);
    facts.inode = static_cast<std::uint64_t>(sb.st_ino);
    return true;
}

} // namespace

bool pipe_facts(int fd, file_facts& facts) {
    struct stat sb {};
    return ::fstat(fd, &sb) == 0 && pipe_of(sb, facts);
}

bool pipe_facts(const std::string& path, file_facts& facts) {
    struct stat sb {};
    return ::stat(path.c_str(), &sb) == 0 && pipe_of(sb, facts);
}

std::uint64_t memory_limit() {
    struct rlimit r {};
    if (::getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::uint64_t>(r.rlim_cur);
}

bool is_terminal(int fd) {
    return ::isatty(fd) != 0;
}

} // namespace gexo_cli::platform

int main(int argc, char** argv) {
    // The worker threads (pool.h) need a few KiB of stack and allocate
    // little once their buffers have grown: 1 MiB stacks instead of the
    // stack limit's 8, and two allocation arenas instead of one a thread
    // (64 MiB of address space each), so that under a memory limit that one
    // thread fits in, several fit as well.
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) == 0) {
        if (::pthread_attr_setstacksize(&attr, std::size_t{1} << 20) == 0) {
            ::pthread_setattr_default_np(&attr);
        }
        ::pthread_attr_destroy(&attr);
    }
#ifdef M_ARENA_MAX
    // Under a limit on the address space, one arena for all.
    ::mallopt(M_ARENA_MAX, gexo_cli::platform::memory_limit() > 0 ? 1 : 2);
#endif
    return gexo_cli::command_main(argc, argv);
}

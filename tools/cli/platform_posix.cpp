// The command on POSIX systems: the arguments are taken as they come (UTF-8
// in a UTF-8 locale), files through the system calls.
#include "platform.h"

#include <fcntl.h>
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

bool is_terminal(int fd) {
    return ::isatty(fd) != 0;
}

} // namespace gexo_cli::platform

int main(int argc, char** argv) {
    return gexo_cli::command_main(argc, argv);
}

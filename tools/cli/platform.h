// What the command needs from the operating system, behind one interface:
// platform_posix.cpp on Linux and other POSIX systems, platform_win.cpp on
// Windows. Text inside the command is UTF-8 (file names and arguments
// included); files and the standard streams are read and written as bytes,
// unchanged (no line-end translation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gexo_cli {

// The command (main.cpp), with its arguments in UTF-8. The process's entry
// point is the platform's: it prepares the standard streams and the console,
// converts the arguments and calls this.
int command_main(int argc, char** argv);

namespace platform {

// Opens a file for reading, or creates or truncates one for writing; the
// name in UTF-8. A descriptor, or -1 with errno set.
int open_read(const std::string& path);
int open_write(const std::string& path);
void close(int fd);

// Reads or writes up to n bytes: the count done, or -1 with errno set
// (EINTR: try again).
std::ptrdiff_t read(int fd, char* data, std::size_t n);
std::ptrdiff_t write(int fd, const char* data, std::size_t n);

// A regular file's size and identity: the device and inode numbers (on
// Windows the volume's serial number and the file's index), which are the
// same for every name of one file. False for anything else (a pipe, a
// terminal).
struct file_facts {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};
bool regular_file(int fd, file_facts& facts);

// A pipe's identity, by descriptor or by the name of a FIFO (not opened:
// opening one waits for its writer). False for anything else, and always on
// Windows, where a pipe is not opened by a name that a file system holds.
bool pipe_facts(int fd, file_facts& facts);
bool pipe_facts(const std::string& path, file_facts& facts);

// The limit on the process's address space (ulimit -v), in bytes; 0: none
// (always on Windows).
std::uint64_t memory_limit();

// Whether the descriptor is a terminal (a console window on Windows).
bool is_terminal(int fd);

} // namespace platform
} // namespace gexo_cli

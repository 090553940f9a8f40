// Where the output goes: standard output, or the file named by -o.
//
// A regular file is never written in place: the output goes to a temporary
// file in the same directory (".NAME.gexo-XXXXXX", with the mode and owner of
// the file it replaces, or 0666 less the umask), which commit() renames over
// the target once everything is written and on disk. Until then the target is
// untouched: a run that fails or is interrupted (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE, SIGXFSZ) removes the temporary file and leaves the target
// as it was. Once the rename is done the run has succeeded: those signals are
// held back from just before it to the end of the run, which ends with its
// own status (late_signal() names one that came). A target that is a
// symbolic link is followed; one that is not a regular file (a device such as
// /dev/null, a pipe) is written directly.
//
// The output may not be one of the input files, nor the pipe an input is
// (compared by device and inode, so also through links and /dev/stdin): the
// command would read back what it writes, or wait for itself. That is
// refused before anything is opened for writing.
//
// output.cpp on POSIX systems; output_win.cpp on Windows, where the same holds
// with the system's means (see there).
#pragma once

#include <cstdint>
#include <functional>

#include <string>
#include <thread>
#include <vector>

namespace gexo_cli {

struct file_id {
    std::uint64_t dev; // device (on Windows the volume's serial number)
    std::uint64_t ino; // inode (on Windows the file's index)
    std::string name;  // for messages
    bool pipe = false; // a pipe (a FIFO, or standard input when it is one)
};

class output {
  public:
    // path "" or "-": standard output. inputs: the files being read.
    output(const std::string& path, const std::vector<file_id>& inputs);
    ~output(); // without commit(): the temporary file is removed
    output(const output&) = delete;
    output& operator=(const output&) = delete;

    int fd() const { return fd_; }
    // How messages name the output.
    const std::string& name() const { return name_; }
    // True when a failure leaves an existing target as it was.
    bool replaces() const { return !temp_.empty(); }

    // Everything is written: puts the output in place (throws fatal).
    void commit();
    // After commit(): the name of a signal (Ctrl+C on Windows) that came once
    // the output was in place and was held back, or nothing.
    const char* late_signal() const;

  private:
    void discard();

    int fd_ = 1;
    std::string name_ = "the output";
    std::string target_; // the file renamed over, links followed
    std::string temp_;   // the temporary file, while it exists
    bool committed_ = false;
};

// Makes sure that file descriptors 0, 1 and 2 are open, so that no file the
// command opens takes their place; a closed one is opened on /dev/null the
// wrong way round, so that using it fails.
void hold_standard_descriptors();

// Starts a worker thread that never takes the signals that end the run, so
// that the main thread alone handles them and can hold them back. The thread
// starts with them blocked: one that has not run yet when a signal comes
// would otherwise take it, even after the output is in place. Throws
// std::system_error as std::thread does.
std::thread start_worker(std::function<void()> work);

} // namespace gexo_cli

#include "output.h"

#include "fatal.h"
#include "text.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace gexo_cli {

namespace {

// The temporary file, for the signal handler: it may only call
// async-signal-safe functions, so the name is kept in a fixed array.
char temp_name[4096];
volatile std::sig_atomic_t temp_exists = 0;

constexpr int cleanup_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ};

extern "C" void remove_temp_and_die(int sig) {
    if (temp_exists != 0) ::unlink(temp_name);
    // SA_RESETHAND restored the default action and SA_NODEFER lets the signal
    // through at once: the process ends as the signal means.
    ::raise(sig);
}

sigset_t cleanup_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanup_signals)
        sigaddset(&set, sig);
    return set;
}

void install_cleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int sig : cleanup_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temp_and_die;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
        ::sigaction(sig, &sa, nullptr);
    }
}

std::string error_text(int err) {
    return std::strerror(err);
}

std::string dir_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The path that a chain of symbolic links ends at (which need not exist).
std::string follow_links(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) {
            throw fatal{printable(path) + ": cannot read the link: " + error_text(errno)};
        }
        link.resize(static_cast<std::size_t>(n));
        p = link.front() == '/' ? link : dir_of(p) + "/" + link;
    }
    throw fatal{printable(path) + ": " + error_text(ELOOP)};
}

} // namespace

std::thread start_worker(std::function<void()> work) {
    // A new thread inherits the mask of the thread that starts it.
    const sigset_t set = cleanup_set();
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
    struct restore {
        const sigset_t& mask;
        ~restore() { ::pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore_mask{old};
    return std::thread(std::move(work));
}

void hold_standard_descriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Standard input opened for writing, the others for reading.
        const int got = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
    }
}

output::output(const std::string& path, const std::vector<file_id>& inputs) {
    // A file or a pipe that an input is: the command would read back what
    // it writes (a file, or a pipe it holds open for writing, which then
    // never ends), or wait for itself (a FIFO by name).
    const auto same_as_input = [&inputs](const struct stat& st) -> const file_id* {
        if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return nullptr;
        for (const auto& in : inputs) {
            if (in.dev == st.st_dev && in.ino == st.st_ino) return &in;
        }
        return nullptr;
    };
    const auto is_input = [](const file_id& in) {
        return in.pipe ? "the pipe that the input " + printable(in.name) +
                             " reads: the command would wait for itself or read back its own "
                             "output; write the output elsewhere"
                       : "the input file " + printable(in.name) +
                             " (the same file, perhaps through a link): write the output to "
                             "another file";
    };
    struct stat out1 {};
    const bool have_stdout = ::fstat(1, &out1) == 0;
    const auto check_stdout = [&] {
        if (!have_stdout) return;
        if (const file_id* in = same_as_input(out1)) {
            throw fatal{"standard output is " + is_input(*in)};
        }
    };
    if (path.empty() || path == "-") {
        check_stdout();
        return;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && have_stdout && st.st_dev == out1.st_dev && st.st_ino == out1.st_ino) {
        // -o /dev/stdout and the like: standard output itself.
        check_stdout();
        return;
    }
    name_ = printable(path);
    if (exists && S_ISDIR(st.st_mode)) throw fatal{name_ + ": is a directory"};
    if (exists) {
        if (const file_id* in = same_as_input(st)) throw fatal{name_ + ": is " + is_input(*in)};
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: written directly, nothing to replace.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) throw fatal{name_ + ": cannot open: " + error_text(errno)};
        return;
    }

    target_ = follow_links(path);
    const std::string dir = dir_of(target_);
    std::string base =
        target_.substr(target_.rfind('/') == std::string::npos ? 0 : target_.rfind('/') + 1);
    if (base.size() > 200) base.clear();
    const std::string temp = dir + (base.empty() ? "/" : "/." + base) + ".gexo-XXXXXX";
    install_cleanup();
    if (temp.size() >= sizeof temp_name) throw fatal{name_ + ": " + error_text(ENAMETOOLONG)};
    // The name is in place for the signal handler before the file exists.
    std::memcpy(temp_name, temp.c_str(), temp.size() + 1);
    temp_exists = 1;
    fd_ = ::mkostemp(temp_name, O_CLOEXEC);
    if (fd_ < 0) {
        const int err = errno;
        temp_exists = 0;
        throw fatal{name_ + ": cannot create a temporary file in " + printable(dir) + ": " +
                    error_text(err)};
    }
    temp_ = temp_name;
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Not ours to give away: the file becomes the user's own.
        }
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd_, mode) != 0) {
        const int err = errno;
        discard();
        throw fatal{name_ + ": cannot set the mode of the temporary file: " + error_text(err)};
    }
}

output::~output() {
    discard();
}

void output::discard() {
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_exists = 0;
        temp_.clear();
    }
    if (fd_ > 2) ::close(fd_);
    fd_ = -1;
}

void output::commit() {
    if (temp_.empty()) return;
    const auto fail = [this](const char* what) {
        throw fatal{name_ + ": cannot " + what + ": " + error_text(errno) + "; " + name_ +
                    " is left as it was"};
    };
    if (::fsync(fd_) != 0) fail("write");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("write");
    // The signals that end the run wait from here: once the rename is done
    // the run has succeeded, and they may neither remove anything nor say
    // otherwise. If the rename fails they come when released, and end the
    // run as they mean to.
    const sigset_t set = cleanup_set();
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        errno = err;
        fail("replace it");
    }
    temp_exists = 0;
    temp_.clear();
    committed_ = true;
    // The rename itself on disk, as far as the directory allows.
    const int dir = ::open(dir_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

const char* output::late_signal() const {
    if (!committed_) return nullptr;
    sigset_t pending;
    if (::sigpending(&pending) != 0) return nullptr;
    static const std::pair<int, const char*> names[] = {
        {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},
        {SIGTERM, "SIGTERM"}, {SIGPIPE, "SIGPIPE"}, {SIGXFSZ, "SIGXFSZ"},
    };
    for (const auto& [sig, name] : names) {
        if (sigismember(&pending, sig) == 1) return name;
    }
    return nullptr;
}

} // namespace gexo_cli

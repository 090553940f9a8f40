// Where the output goes, on Windows (output.h; output.cpp is the POSIX side).
//
// As there: a file named by -o is never written in place. The output goes to
// a temporary file in the same folder (".NAME.gexo-XXXXXX"), which commit()
// moves over the target (MoveFileExW, replacing it, written through) once
// everything is written and flushed to disk; the target keeps its attributes
// (read-only aside, which refuses the replacement). Until then the target is
// untouched: a run that fails, or is interrupted by Ctrl+C, Ctrl+Break or the
// console's closing, removes the temporary file. The control handler and the
// move take one lock: once the move is done the run has succeeded, and a
// Ctrl+C after it is held back (late_signal()). A target that is not a file
// on disk (NUL, a console, a pipe) is written directly.
//
// The output may not be one of the input files, compared by the volume's
// serial number and the file's index (so also through links).
#include "output.h"

#include "fatal.h"
#include "platform_win.h"
#include "text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace gexo_cli {

namespace {

// The temporary file, for the console's control handler, which runs on a
// thread of its own while the program goes on: a fixed array and a flag.
wchar_t temp_name[32768];
std::atomic<bool> temp_exists{false};
// The move of the output into place and the handler exclude each other.
SRWLOCK commit_lock = SRWLOCK_INIT;
bool committed = false;       // under the lock
DWORD late_event = ~DWORD{0}; // under the lock: an event held back after the move

BOOL WINAPI remove_temp(DWORD event) {
    AcquireSRWLockExclusive(&commit_lock);
    if (committed) {
        // The run has succeeded: it ends by itself, with its own status.
        if (late_event == ~DWORD{0}) late_event = event;
        ReleaseSRWLockExclusive(&commit_lock);
        return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? TRUE : FALSE;
    }
    // Deleted once the program's own handle goes, which is at its end. The
    // lock stays taken: the program ends here.
    if (temp_exists.load()) DeleteFileW(temp_name);
    // Ended as Windows ends a program on Ctrl+C (Wine's default handler
    // would report success). Other events go on to the default handler.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

void install_cleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(remove_temp, TRUE);
}

std::string error_text(int err) {
    return std::strerror(err);
}

// What is at a path, as the system sees it.
struct place {
    bool exists = false;
    bool on_disk = false; // a file or folder on a disk (not a device or a pipe)
    bool directory = false;
    file_id id{};
};

bool identify(HANDLE h, place& p) {
    p.on_disk = GetFileType(h) == FILE_TYPE_DISK;
    if (!p.on_disk) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    p.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    p.id.dev = info.dwVolumeSerialNumber;
    p.id.ino = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

place place_of(const std::string& path) {
    place p;
    const HANDLE h = CreateFileW(platform::widen(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return p;
    p.exists = identify(h, p);
    CloseHandle(h);
    return p;
}

std::size_t last_separator(const std::string& path) {
    return path.find_last_of("\\/:");
}

} // namespace

std::thread start_worker(std::function<void()> work) {
    // The console's control handler runs on a thread of its own.
    return std::thread(std::move(work));
}

void hold_standard_descriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) continue;
        // Standard input opened for writing, the others for reading, so that
        // using one fails.
        const int got = _open("NUL", fd == 0 ? _O_WRONLY : _O_RDONLY);
        if (got >= 0 && got != fd) {
            _dup2(got, fd);
            _close(got);
        }
    }
}

output::output(const std::string& path, const std::vector<file_id>& inputs) {
    const auto same_as_input = [&inputs](const file_id& id) -> const file_id* {
        for (const auto& in : inputs) {
            if (in.dev == id.dev && in.ino == id.ino) return &in;
        }
        return nullptr;
    };
    place out1;
    const bool have_stdout = identify(platform::handle_of(1), out1);
    const auto check_stdout = [&] {
        if (!have_stdout || !out1.on_disk) return;
        if (const file_id* in = same_as_input(out1.id)) {
            throw fatal{"standard output is the input file " + printable(in->name) +
                        ": write the output to another file"};
        }
    };
    if (path.empty() || path == "-") {
        check_stdout();
        return;
    }
    const place p = place_of(path);
    if (p.exists && p.on_disk && have_stdout && out1.on_disk && p.id.dev == out1.id.dev &&
        p.id.ino == out1.id.ino) {
        check_stdout();
        return;
    }
    name_ = printable(path);
    if (p.exists && p.directory) throw fatal{name_ + ": is a directory"};
    if (p.exists && p.on_disk) {
        if (const file_id* in = same_as_input(p.id)) {
            throw fatal{name_ + ": is the input file " + printable(in->name) +
                        " (the same file, perhaps through a link): write the output to another "
                        "file"};
        }
    }
    if (p.exists && !p.on_disk) {
        // A device or a pipe: written directly, nothing to replace.
        fd_ = platform::open_existing_for_writing(path);
        if (fd_ < 0) throw fatal{name_ + ": cannot open: " + error_text(errno)};
        return;
    }

    target_ = path;
    const std::size_t sep = last_separator(target_);
    const std::string dir = sep == std::string::npos ? "" : target_.substr(0, sep + 1);
    std::string base = sep == std::string::npos ? target_ : target_.substr(sep + 1);
    if (base.size() > 200) base.clear();
    install_cleanup();
    // A name no other file has: tried until one is free.
    static unsigned counter = 0;
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring temp;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        const unsigned long long seed =
            GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20) ^
            (static_cast<unsigned long long>(++counter) << 40);
        static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string suffix;
        for (unsigned long long v = seed * 0x9E3779B97F4A7C15ULL, k = 0; k < 6; ++k, v /= 36)
            suffix += digits[v % 36];
        temp = platform::widen(dir + "." + base + ".gexo-" + suffix);
        if (temp.size() >= sizeof temp_name / sizeof temp_name[0]) {
            throw fatal{name_ + ": " + error_text(ENAMETOOLONG)};
        }
        // The name is in place for the control handler before the file exists.
        std::memcpy(temp_name, temp.c_str(), (temp.size() + 1) * sizeof(wchar_t));
        temp_exists = true;
        h = CreateFileW(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        const std::string why = platform::system_message(GetLastError());
        temp_exists = false;
        throw fatal{name_ + ": cannot create a temporary file in " +
                    printable(dir.empty() ? "." : dir) + ": " + why};
    }
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd_ < 0) {
        CloseHandle(h);
        DeleteFileW(temp.c_str());
        temp_exists = false;
        throw fatal{name_ + ": cannot create a temporary file: " + error_text(errno)};
    }
    temp_ = platform::narrow(temp.c_str());
}

output::~output() {
    discard();
}

void output::discard() {
    if (fd_ > 2) _close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        DeleteFileW(platform::widen(temp_).c_str());
        temp_exists = false;
        temp_.clear();
    }
}

void output::commit() {
    if (temp_.empty()) return;
    const auto fail = [this](const std::string& what, DWORD err) {
        throw fatal{name_ + ": cannot " + what + ": " + platform::system_message(err) + "; " +
                    name_ + " is left as it was"};
    };
    if (!FlushFileBuffers(platform::handle_of(fd_))) fail("write", GetLastError());
    const int fd = fd_;
    fd_ = -1;
    if (_close(fd) != 0) fail("write", static_cast<DWORD>(_doserrno));
    const std::wstring temp = platform::widen(temp_);
    const std::wstring target = platform::widen(target_);
    // The replaced file's attributes (hidden, archive, ...) stay with the name.
    const DWORD old = GetFileAttributesW(target.c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
        const DWORD keep = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (keep != 0) SetFileAttributesW(temp.c_str(), keep);
    }
    AcquireSRWLockExclusive(&commit_lock);
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD err = GetLastError();
        ReleaseSRWLockExclusive(&commit_lock);
        fail("replace it", err);
    }
    committed = true;
    temp_exists = false;
    ReleaseSRWLockExclusive(&commit_lock);
    temp_.clear();
    committed_ = true;
}

const char* output::late_signal() const {
    if (!committed_) return nullptr;
    AcquireSRWLockExclusive(&commit_lock);
    const DWORD event = late_event;
    ReleaseSRWLockExclusive(&commit_lock);
    if (event == CTRL_C_EVENT) return "Ctrl+C";
    if (event == CTRL_BREAK_EVENT) return "Ctrl+Break";
    return nullptr;
}

} // namespace gexo_cli

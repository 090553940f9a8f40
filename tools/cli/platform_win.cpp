// The command on Windows (gexo.exe).
//
// Arguments: Windows passes the command line as UTF-16; the entry point is
// wmain, and every argument is converted to UTF-8, so that names in any
// script (Japanese column names, file names) arrive whole whatever the ANSI
// code page. File names go back to UTF-16 for the system.
//
// Standard streams and files are binary: bytes in, bytes out, CR LF kept
// where the input has it and never added. The command's messages are UTF-8.
// Redirected, a stream gets these bytes as they are. A console window would
// decode each write of the C runtime on its own, in its own code page (and
// the C runtime writes an unbuffered stream a few bytes at a time), so a
// standard stream that is a console is relayed: its descriptor becomes a
// pipe, and a thread writes what comes out of the pipe to the console as
// UTF-16 (WriteConsoleW), whole characters only, whatever the code page.
#include "platform_win.h"
#include "platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

namespace gexo_cli::platform {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int in = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back(); // the terminating NUL
    return out;
}

HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? narrow(text) : "error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

int open_existing_for_writing(const std::string& path) {
    return _wopen(widen(path).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

namespace {

// Writes what the command writes to a descriptor that is a console through
// a pipe to that console as UTF-16.
class console_relay {
  public:
    // Starts relaying fd (1 or 2) when it is a console; false otherwise.
    bool start(int fd, HANDLE console) {
        DWORD mode = 0;
        if (!GetConsoleMode(console, &mode)) return false;
        // A handle of our own: replacing the descriptor closes its handle.
        const HANDLE self = GetCurrentProcess();
        HANDLE own = nullptr;
        if (!DuplicateHandle(self, console, self, &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            return false;
        }
        HANDLE read_end = nullptr, write_end = nullptr;
        if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
            CloseHandle(own);
            return false;
        }
        const int w = _open_osfhandle(reinterpret_cast<intptr_t>(write_end), _O_BINARY);
        if (w < 0 || _dup2(w, fd) != 0) {
            if (w >= 0) {
                _close(w);
            } else {
                CloseHandle(write_end);
            }
            CloseHandle(read_end);
            CloseHandle(own);
            return false;
        }
        _close(w);
        fd_ = fd;
        console_ = own;
        read_end_ = read_end;
        thread_ = std::thread([this] { pump(); });
        return true;
    }
    // Closes the pipe and waits until the console has everything.
    void finish() {
        if (fd_ < 0) return;
        std::fflush(fd_ == 1 ? stdout : stderr);
        _close(fd_);
        fd_ = -1;
        thread_.join();
        CloseHandle(read_end_);
        CloseHandle(console_);
    }
    bool active() const { return fd_ >= 0; }

  private:
    void pump() {
        std::string pending;
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(read_end_, buf, sizeof buf, &n, nullptr) && n > 0) {
            pending.append(buf, n);
            // Up to the last whole UTF-8 character; the rest waits.
            std::size_t end = pending.size();
            std::size_t back = 0;
            while (back < 3 && back < end &&
                   (static_cast<unsigned char>(pending[end - 1 - back]) & 0xC0) == 0x80)
                ++back;
            if (back < end) {
                const auto lead = static_cast<unsigned char>(pending[end - 1 - back]);
                const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (need > back + 1) end -= back + 1;
            }
            show(std::string_view(pending).substr(0, end));
            pending.erase(0, end);
        }
        show(pending); // an incomplete character at the very end
    }
    void show(std::string_view utf8) const {
        std::wstring w = widen(utf8);
        std::size_t done = 0;
        while (done < w.size()) {
            DWORD put = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(w.size() - done, 8192));
            if (!WriteConsoleW(console_, w.data() + done, chunk, &put, nullptr) || put == 0) return;
            done += put;
        }
    }

    int fd_ = -1;
    HANDLE console_ = nullptr;
    HANDLE read_end_ = nullptr;
    std::thread thread_;
};

console_relay relays[2]; // standard output, standard error

// The mode of the error console before escape sequences were switched on (a
// handle of our own, as the relay's).
HANDLE saved_mode_handle = nullptr;
DWORD saved_mode = 0;

void finish_console() {
    relays[0].finish();
    relays[1].finish();
    if (saved_mode_handle != nullptr) {
        SetConsoleMode(saved_mode_handle, saved_mode);
        CloseHandle(saved_mode_handle);
        saved_mode_handle = nullptr;
    }
}

void prepare_console() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // The progress bar clears its line with an escape sequence.
    const HANDLE self = GetCurrentProcess();
    if (GetConsoleMode(err, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        DuplicateHandle(self, err, self, &saved_mode_handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            saved_mode = mode;
        } else {
            CloseHandle(saved_mode_handle);
            saved_mode_handle = nullptr;
        }
    }
    const bool out = relays[0].start(1, GetStdHandle(STD_OUTPUT_HANDLE));
    const bool errors = relays[1].start(2, err);
    if (out || errors || saved_mode_handle != nullptr) std::atexit(finish_console);
}

} // namespace

int open_read(const std::string& path) {
    return _wopen(widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int open_write(const std::string& path) {
    return _wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

void close(int fd) {
    _close(fd);
}

std::ptrdiff_t read(int fd, char* data, std::size_t n) {
    const int got = _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
    // A console gives a line a read, and Ctrl+Z at the start of a line ends
    // the input there (the C runtime does this for text-mode streams only).
    DWORD mode = 0;
    if (got > 0 && data[0] == '\x1a' && GetConsoleMode(handle_of(fd), &mode)) return 0;
    return got;
}

std::ptrdiff_t write(int fd, const char* data, std::size_t n) {
    const int put = _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
    // A write to a pipe whose reader has gone fails with "the pipe is being
    // closed" (Wine says "no process is on the other end", or for a long
    // write "invalid handle"), which the C runtime reports as EINVAL or
    // EBADF: it is EPIPE.
    if (put < 0 && GetFileType(handle_of(fd)) == FILE_TYPE_PIPE) errno = EPIPE;
    return put;
}

bool regular_file(int fd, file_facts& facts) {
    const HANDLE h = handle_of(fd);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    facts.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    facts.device = info.dwVolumeSerialNumber;
    facts.inode = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

bool pipe_facts(int, file_facts&) {
    return false;
}

bool pipe_facts(const std::string&, file_facts&) {
    return false;
}

std::uint64_t memory_limit() {
    return 0;
}

bool is_terminal(int fd) {
    if ((fd == 1 || fd == 2) && relays[fd - 1].active()) return true;
    // Not _isatty, which is true for the NUL device as well.
    DWORD mode = 0;
    return GetConsoleMode(handle_of(fd), &mode) != 0;
}

} // namespace gexo_cli::platform

int wmain(int argc, wchar_t** wargv) {
    for (int fd = 0; fd <= 2; ++fd)
        _setmode(fd, _O_BINARY);
    gexo_cli::platform::prepare_console();
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        args.push_back(gexo_cli::platform::narrow(wargv[i]));
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int status = gexo_cli::command_main(argc, argv.data());
    gexo_cli::platform::finish_console();
    return status;
}

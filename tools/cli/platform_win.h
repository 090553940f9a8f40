// Windows helpers shared by the command's Windows files (platform_win.cpp,
// output_win.cpp): text between UTF-8 and UTF-16, descriptors and handles,
// the system's messages.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace gexo_cli::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(const wchar_t* text);
HANDLE handle_of(int fd);
// The system's text for an error code (GetLastError()), in UTF-8.
std::string system_message(DWORD code);
// Opens an existing file or device for writing, binary; -1 with errno set.
int open_existing_for_writing(const std::string& path);

} // namespace gexo_cli::platform

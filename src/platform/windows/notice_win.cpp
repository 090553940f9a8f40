// Notices on Windows: the ANSI message box, so the Shift_JIS field bytes are
// read in the system's ANSI code page. No owner window; the box blocks only
// the calling thread until OK is pressed. Its return value is not used: when
// no box can be shown the call still returns +infinity.
#include "core/notice.h"

#include <windows.h>

namespace gx::detail {

void show_notice(const void* owner, const char* text, const char* caption,
                 unsigned style) noexcept {
    MessageBoxA(static_cast<HWND>(const_cast<void*>(owner)), text, caption, style);
}

} // namespace gx::detail

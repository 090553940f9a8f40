// The load-time handler of GEXO.dll, which is also the DLL's entry point: the
// DLL is linked without the C runtime's start-up code, because nothing of its
// own has to run at load or unload. Every notification succeeds.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

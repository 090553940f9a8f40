# Cross build of the gexo command for 64-bit Windows (gexo.exe) with
# MinGW-w64's posix thread model (Debian g++-mingw-w64-x86-64-posix): the
# command's worker threads are std::thread, which the win32 model of GCC 12
# does not have. winpthread is linked in statically, so the program needs no
# DLL beyond the system's. The DLLs keep the win32 model (toolchain-mingw64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(GEXO_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${GEXO_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${GEXO_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${GEXO_MINGW_TRIPLET}-windres REQUIRED)
find_program(GEXO_OBJDUMP NAMES ${GEXO_MINGW_TRIPLET}-objdump REQUIRED)

# Only the command: the C++ API and the tools over it, linked statically.
set(GEXO_WINDOWS_CLI ON CACHE BOOL "Build the gexo command for Windows instead of GEXO.dll")

set(CMAKE_FIND_ROOT_PATH /usr/${GEXO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

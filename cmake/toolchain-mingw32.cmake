# Cross build for 32-bit Windows with MinGW-w64 (Debian g++-mingw-w64-i686).
# The win32 thread model: no dependency on libwinpthread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(GEXO_MINGW_TRIPLET i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${GEXO_MINGW_TRIPLET}-gcc-win32 ${GEXO_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${GEXO_MINGW_TRIPLET}-g++-win32 ${GEXO_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${GEXO_MINGW_TRIPLET}-windres REQUIRED)
find_program(GEXO_DLLTOOL NAMES ${GEXO_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(GEXO_OBJDUMP NAMES ${GEXO_MINGW_TRIPLET}-objdump REQUIRED)

# Double arithmetic in SSE2 registers, as on every other platform: no x87
# extended intermediates. The x87 stack only carries the return value.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_FIND_ROOT_PATH /usr/${GEXO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GEXOX.dll, the companion of GEXO.dll for spreadsheets (32-bit and 64-bit):
# the forward, the inverse, the convergence and the scale factor, and angles,
# zones and datums from text (the library's text layer), with failure reported as NaN and never by a message box. Built
# like GEXO.dll: no C runtime start-up code, no exceptions or RTTI, the
# toolchain's code linked in statically, imports from msvcrt.dll alone.
# Included from this folder's CMakeLists.txt, which sets GEXO_WIN_BITS and
# GEXO_WIN_ENTRY.
set(GEXOX_DIR ${CMAKE_CURRENT_LIST_DIR})
set(GEXOX_DEF ${GEXOX_DIR}/gexox-win${GEXO_WIN_BITS}.def)

add_library(gexox SHARED
  ${GEXOX_DIR}/gexox.cpp
  ${GEXOX_DIR}/gexox_text.cpp
  ${GEXOX_DIR}/gexox_crtmath.cpp
  ${GEXOX_DIR}/gexox_memory.cpp
  ${GEXOX_DIR}/dllmain_win.cpp
  ${GEXOX_DIR}/crtmath_win.cpp
  ${GEXOX_DEF})
target_link_libraries(gexox PRIVATE gexo_text gexo_core)
target_include_directories(gexox PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_options(gexox PRIVATE -fno-exceptions -fno-rtti
  -fno-builtin-sin -fno-builtin-cos -fno-builtin-sincos -fno-builtin-exp)
gexo_windows_dll(gexox GEXOX ${GEXOX_DEF})
gexo_version_resource(gexox GEXOX.dll "gexo worksheet functions: inverse, convergence, scale, angles")

# Its import library for C and C++ programs, as for GEXO.dll.
if(GEXO_WIN_BITS EQUAL 32)
  set(GEXOX_IMPLIB_DEF ${GEXOX_DIR}/gexox-win32-implib.def)
else()
  set(GEXOX_IMPLIB_DEF ${GEXOX_DEF})
endif()
set(GEXOX_IMPLIB ${PROJECT_BINARY_DIR}/GEXOX.lib)
set(GEXOX_IMPLIB ${GEXOX_IMPLIB} PARENT_SCOPE)
set(GEXOX_DEF ${GEXOX_DEF} PARENT_SCOPE)
add_custom_command(OUTPUT ${GEXOX_IMPLIB}
  COMMAND ${GEXO_DLLTOOL} ${GEXO_DLLTOOL_FLAGS} --input-def ${GEXOX_IMPLIB_DEF}
          --dllname GEXOX.dll --output-lib ${GEXOX_IMPLIB}
  DEPENDS ${GEXOX_IMPLIB_DEF}
  COMMENT "Import library GEXOX.lib (${GEXO_WIN_BITS}-bit)")
add_custom_target(gexox_implib ALL DEPENDS ${GEXOX_IMPLIB})


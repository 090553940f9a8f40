# GEXO.dll for 32-bit and 64-bit Windows, cross-built with MinGW-w64.
#
# The DLL is linked without the C runtime's start-up code: its entry point is
# the load-time handler DllMain, which only reports success. Everything else
# it needs from the toolchain (libgcc, libstdc++, the math functions that the
# system's C runtime lacks) is linked in statically, so it imports from
# USER32.dll and the C runtime msvcrt.dll only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(GEXO_WIN_BITS 32)
  set(GEXO_WIN_ENTRY _DllMain@12)
else()
  set(GEXO_WIN_BITS 64)
  set(GEXO_WIN_ENTRY DllMain)
endif()
set(GEXO_WIN_DEF ${PROJECT_SOURCE_DIR}/src/gexo-win${GEXO_WIN_BITS}.def)

# No exceptions or RTTI: the DLL carries no C++ runtime at all. Sine and
# cosine stay separate calls into the C runtime rather than becoming one
# sincos, which msvcrt.dll does not have.
# The square root is the SSE2 instruction (correctly rounded, as everywhere)
# rather than a library call that may report to errno, which the entry point
# restores anyway. Appended after the project's flags, whose -fno-fast-math
# would switch errno reporting back on.
target_compile_options(gexo_flags INTERFACE -fno-math-errno)
foreach(t gexo_core gexo_entry)
  target_compile_options(${t} PRIVATE -fno-exceptions -fno-rtti
    -fno-builtin-sin -fno-builtin-cos -fno-builtin-sincos)
endforeach()

add_library(gexo SHARED src/notice_win.cpp src/dllmain_win.cpp src/crtmath_win.cpp
  ${GEXO_WIN_DEF})
target_link_libraries(gexo PRIVATE gexo_entry gexo_core)
target_include_directories(gexo PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_options(gexo PRIVATE -fno-exceptions -fno-rtti)
set_target_properties(gexo PROPERTIES
  OUTPUT_NAME GEXO
  PREFIX ""
  SUFFIX ".dll"
  LINK_DEPENDS ${GEXO_WIN_DEF})
target_link_options(gexo PRIVATE
  -nostartfiles -Wl,--entry,${GEXO_WIN_ENTRY}
  -static -static-libgcc -static-libstdc++
  -Wl,--no-undefined -Wl,--enable-stdcall-fixup
  -Wl,--disable-auto-image-base -Wl,--dynamicbase -Wl,--nxcompat
  -Wl,--exclude-all-symbols -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc)

# The import library for users, made from the module definition: a C or C++
# caller of the 32-bit DLL refers to gexo@20 and is bound to the export gexo.
if(GEXO_WIN_BITS EQUAL 32)
  set(GEXO_IMPLIB_DEF ${PROJECT_SOURCE_DIR}/src/gexo-win32-implib.def)
  set(GEXO_DLLTOOL_FLAGS --kill-at)
else()
  set(GEXO_IMPLIB_DEF ${GEXO_WIN_DEF})
  set(GEXO_DLLTOOL_FLAGS)
endif()
set(GEXO_IMPLIB ${CMAKE_CURRENT_BINARY_DIR}/GEXO.lib)
add_custom_command(OUTPUT ${GEXO_IMPLIB}
  COMMAND ${GEXO_DLLTOOL} ${GEXO_DLLTOOL_FLAGS} --input-def ${GEXO_IMPLIB_DEF}
          --dllname GEXO.dll --output-lib ${GEXO_IMPLIB}
  DEPENDS ${GEXO_IMPLIB_DEF}
  COMMENT "Import library GEXO.lib (${GEXO_WIN_BITS}-bit)")
add_custom_target(gexo_implib ALL DEPENDS ${GEXO_IMPLIB})

# The companion DLL for spreadsheets, GEXOX.dll.
include(${PROJECT_SOURCE_DIR}/src/platform/windows/companion.cmake)

# A C program linked against the import library, as a user would build one.
add_executable(gexo_example examples/convert.c)
target_include_directories(gexo_example PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(gexo_example PRIVATE ${GEXO_IMPLIB})
target_link_options(gexo_example PRIVATE -static)
add_dependencies(gexo_example gexo_implib gexo)

# The test host that runs the DLL under Wine (the 32-bit one in a VM).
if(GEXO_BUILD_TESTS)
  add_executable(gexo_wine_host tests/windows/wine_host.cpp tests/windows/case_file.cpp
    tests/windows/host_util.cpp tests/windows/stdcall_probe.cpp)
  target_include_directories(gexo_wine_host PRIVATE ${PROJECT_SOURCE_DIR}/include
                                                    ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(gexo_wine_host PRIVATE gexo_flags)
  target_link_options(gexo_wine_host PRIVATE -static -municode)
endif()

# What users get, per DLL: the DLL, its import library and its module
# definition, under win32/ or win64/.
install(TARGETS gexo RUNTIME DESTINATION win${GEXO_WIN_BITS} COMPONENT dll
                     LIBRARY DESTINATION win${GEXO_WIN_BITS} COMPONENT dll
                     ARCHIVE DESTINATION win${GEXO_WIN_BITS}/mingw COMPONENT unused EXCLUDE_FROM_ALL)
install(FILES ${GEXO_IMPLIB} DESTINATION win${GEXO_WIN_BITS} COMPONENT dll)
install(FILES ${GEXO_WIN_DEF} DESTINATION win${GEXO_WIN_BITS} RENAME GEXO.def COMPONENT dll)
install(FILES include/gexo.h DESTINATION include COMPONENT common)
install(FILES windows/gexo.bas DESTINATION vba COMPONENT common)
install(FILES windows/README.txt DESTINATION . COMPONENT common)

# The release archive: made in the 64-bit build, it takes the 32-bit build's
# DLL from the tree of the mingw32 preset (build both first).
if(GEXO_WIN_BITS EQUAL 64)
  set(GEXO_WIN32_BINARY_DIR ${PROJECT_SOURCE_DIR}/build/mingw32 CACHE PATH
      "Build tree of the 32-bit GEXO.dll, packed into the release archive")
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME gexo)
  set(CPACK_PACKAGE_VENDOR gexo)
  set(CPACK_PACKAGE_FILE_NAME gexo-${PROJECT_VERSION}-windows)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${GEXO_WIN32_BINARY_DIR};gexo;dll;/"
      "${CMAKE_BINARY_DIR};gexo;dll;/"
      "${CMAKE_BINARY_DIR};gexo;common;/")
  include(CPack)
endif()

# Header-only libraries of the build machine for a cross build. Debian ships
# CLI11, fast_float and highway's headers for Linux only; they are plain C++
# and compile for Windows as they are. Only the folders named are made
# visible, each through a link in a folder of its own, so that nothing else
# of the build machine's /usr/include (its C library above all) can reach the
# cross compiler.
set(GEXO_HOST_INCLUDE_DIR /usr/include CACHE PATH
    "Where the header-only libraries of the build machine are (cross builds)")

# gexo_host_headers(TARGET SUBDIR...): TARGET includes <SUBDIR/...> from the
# build machine's headers.
function(gexo_host_headers target)
  set(dir ${PROJECT_BINARY_DIR}/host-include/${target})
  file(MAKE_DIRECTORY ${dir})
  foreach(sub IN LISTS ARGN)
    if(NOT IS_DIRECTORY ${GEXO_HOST_INCLUDE_DIR}/${sub})
      message(FATAL_ERROR "${GEXO_HOST_INCLUDE_DIR}/${sub} is missing: ${target} needs its headers")
    endif()
    file(CREATE_LINK ${GEXO_HOST_INCLUDE_DIR}/${sub} ${dir}/${sub} SYMBOLIC)
  endforeach()
  target_include_directories(${target} SYSTEM PRIVATE ${dir})
endfunction()

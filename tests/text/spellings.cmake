# The reader of the table of spellings (spellings.h), for the tests of every
# reader: the text layer here, the companion DLL in tests/windows.
set(GEXO_SPELLINGS_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(gexo_spellings STATIC ${GEXO_SPELLINGS_DIR}/spellings.cpp)
target_include_directories(gexo_spellings PUBLIC ${GEXO_SPELLINGS_DIR}
  ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(gexo_spellings PUBLIC gexo_flags)
target_compile_definitions(gexo_spellings PUBLIC
  GEXO_SPELLINGS="${GEXO_SPELLINGS_DIR}/spellings.tsv")

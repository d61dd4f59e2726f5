# The committed Unicode tables must match what the generator makes of the
# installed Unicode Character Database (Linux only; the generator is Python).
if(NOT WIN32 AND EXISTS /usr/share/unicode/UnicodeData.txt)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_Interpreter_FOUND)
    add_test(NAME unicode_tables_current
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/unicode_tables/generate.py
              --check ${CMAKE_SOURCE_DIR}/src/discovery/unicode_tables.inc)
  endif()
endif()

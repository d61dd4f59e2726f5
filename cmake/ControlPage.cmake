# The control page is kept as a real HTML file and compiled into the core as
# a constant; it is regenerated whenever the file changes.
set(CONTROL_PAGE_HTML ${CMAKE_SOURCE_DIR}/src/ui/control_page.html)
set(CONTROL_PAGE_CPP ${CMAKE_BINARY_DIR}/generated/ui/control_page_bytes.cpp)
add_custom_command(
  OUTPUT ${CONTROL_PAGE_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CONTROL_PAGE_HTML} -DOUTPUT=${CONTROL_PAGE_CPP}
          -DSYMBOL=CONTROL_PAGE -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
  DEPENDS ${CONTROL_PAGE_HTML} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
  COMMENT "Embedding the control page")
target_sources(taldrin_core PRIVATE ${CONTROL_PAGE_CPP})
set_source_files_properties(${CONTROL_PAGE_CPP} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)

# A small program that stands in for browsers, xdg-open and the program's own
# executable in tests: it records how it was started and then exits or waits.
add_executable(taldrin_stand_in ${CMAKE_CURRENT_SOURCE_DIR}/stand_in/stand_in.cpp)
if(WIN32)
  target_link_options(taldrin_stand_in PRIVATE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(taldrin_stand_in PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(taldrin_stand_in PRIVATE shell32)
endif()
add_dependencies(taldrin_tests taldrin_stand_in)
if(TARGET taldrin_integration_tests)
  add_dependencies(taldrin_integration_tests taldrin_stand_in)
endif()
target_include_directories(taldrin_stand_in PRIVATE ${CMAKE_SOURCE_DIR}/src)

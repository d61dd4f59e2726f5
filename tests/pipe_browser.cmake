# A stand-in browser that speaks the DevTools protocol on descriptors 3 and 4,
# for the embedded window's tests in both builds (no browser runs under Wine).
add_executable(taldrin_pipe_browser ${CMAKE_CURRENT_SOURCE_DIR}/pipe_browser/pipe_browser.cpp)
target_link_libraries(taldrin_pipe_browser PRIVATE taldrin_deps Threads::Threads)
if(WIN32)
  target_link_options(taldrin_pipe_browser PRIVATE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(taldrin_pipe_browser PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_link_libraries(taldrin_pipe_browser PRIVATE shell32)
endif()
add_dependencies(taldrin_tests taldrin_pipe_browser)
if(TARGET taldrin_integration_tests)
  add_dependencies(taldrin_integration_tests taldrin_pipe_browser)
endif()

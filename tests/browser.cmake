# The control page in real Chromium (Linux build only): a small program runs a
# real tracker with its control server, and playwright-core drives Debian's
# chromium against it. Screenshots of the views land in the build folder.
if(NOT WIN32)
  add_executable(taldrin_ui_harness ${CMAKE_CURRENT_SOURCE_DIR}/browser/ui_harness.cpp)
  target_link_libraries(taldrin_ui_harness PRIVATE taldrin_core taldrin_local_server)
  add_dependencies(taldrin_ui_harness taldrin_stand_in)
  find_program(NODE_PROGRAM node)
  find_program(CHROMIUM_PROGRAM chromium)
  if(NODE_PROGRAM AND CHROMIUM_PROGRAM)
    add_test(NAME browser
      COMMAND ${NODE_PROGRAM} --test --test-concurrency=1 ${CMAKE_CURRENT_SOURCE_DIR}/browser/control_page.test.mjs)
    set_tests_properties(browser PROPERTIES
      TIMEOUT 600
      ENVIRONMENT "TALDRIN_UI_HARNESS=$<TARGET_FILE:taldrin_ui_harness>;TALDRIN_STAND_IN=$<TARGET_FILE:taldrin_stand_in>;TALDRIN_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots;CHROMIUM=${CHROMIUM_PROGRAM}")
  endif()
endif()

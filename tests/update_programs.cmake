# Two more builds of the program for the self-update tests. They differ from
# the product only in version.cpp: "packaged" is version 1.9.0 marked as the
# packaged build, "next" the newer packaged version the local server offers.
set(UPDATE_TEST_VERSION_packaged "1.9.0")
set(UPDATE_TEST_VERSION_next "1.10.0")
foreach(kind packaged next)
  set(target taldrin_tracker_${kind})
  add_executable(${target} ${CMAKE_SOURCE_DIR}/src/app/taldrin_tracker.cpp
                 ${CMAKE_SOURCE_DIR}/src/common/version.cpp)
  # This version object comes first, so the core's own is never linked in.
  target_compile_definitions(${target} PRIVATE
    "TALDRIN_BUILD_VERSION=\"${UPDATE_TEST_VERSION_${kind}}\"" TALDRIN_BUILD_FROZEN=1)
  target_link_libraries(${target} PRIVATE taldrin_core)
  set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  if(WIN32)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME TaldrinTracker-${kind})
  else()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME taldrin-tracker-${kind})
  endif()
  if(TARGET taldrin_integration_tests)
    add_dependencies(taldrin_integration_tests ${target})
  endif()
endforeach()

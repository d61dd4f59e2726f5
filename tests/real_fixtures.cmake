# A clone of the project without ../shared: the tests that read the real
# launcher files skip themselves, naming the folder, instead of failing.
set(ABSENT_REAL_FIXTURES ${CMAKE_BINARY_DIR}/no-shared/fixtures/real)
set(REAL_FIXTURE_TESTS_UNIT
  "CookieJar.RealSamples*:LwpCookieFile.*:Inventory.EveryReal*:SteamLibraries.RealLibraryFilesAreRead:EpicEstimateTest.*")
set(REAL_FIXTURE_TESTS_INTEGRATION "RunningGame.*:OnWine.GameStarted*:HeadlessEndToEnd.*")
foreach(kind unit integration)
  set(program taldrin_tests)
  if(kind STREQUAL "integration")
    set(program taldrin_integration_tests)
  endif()
  string(TOUPPER ${kind} upper)
  if(TARGET ${program})
    add_test(NAME ${kind}_without_real_fixtures
      COMMAND ${program} --gtest_filter=${REAL_FIXTURE_TESTS_${upper}})
    set_tests_properties(${kind}_without_real_fixtures PROPERTIES
      ENVIRONMENT "TALDRIN_REAL_FIXTURES=${ABSENT_REAL_FIXTURES}"
      PASS_REGULAR_EXPRESSION "no real launcher files in"
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]"
      TIMEOUT 300)
  endif()
endforeach()

# The embedded window with Debian's real Chromium on a virtual display; in
# the plain integration run these tests skip themselves without a display.
find_program(XVFB_RUN_PROGRAM xvfb-run)
if(NOT WIN32 AND XVFB_RUN_PROGRAM AND EXISTS /usr/bin/chromium AND TARGET taldrin_integration_tests)
  add_test(NAME chromium_window
    COMMAND ${XVFB_RUN_PROGRAM} -a $<TARGET_FILE:taldrin_integration_tests>
            --gtest_brief=1 --gtest_filter=Chromium*)
endif()

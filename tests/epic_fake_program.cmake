# The epic_fake program end to end, talked to with curl (under Wine for the
# Windows build).
find_program(CURL_PROGRAM curl)
if(CURL_PROGRAM)
  if(WIN32)
    set(EPIC_FAKE_RUNNER ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
  else()
    set(EPIC_FAKE_RUNNER "")
  endif()
  add_test(NAME epic_fake_program
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/epic_fake_program.sh
            $<TARGET_FILE:epic_fake_server> ${EPIC_FAKE_RUNNER})
endif()

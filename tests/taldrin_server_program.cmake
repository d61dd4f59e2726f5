# The taldrin-server program end to end, talked to with curl (under Wine for
# the Windows build).
find_program(CURL_PROGRAM curl)
if(CURL_PROGRAM)
  if(WIN32)
    set(SERVER_PROGRAM_RUNNER ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh)
  else()
    set(SERVER_PROGRAM_RUNNER "")
  endif()
  add_test(NAME taldrin_server_program
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/taldrin_server_program.sh
            $<TARGET_FILE:taldrin_server> ${SERVER_PROGRAM_RUNNER})
endif()

# Third-party libraries of both builds, gathered into one interface target.
add_library(taldrin_deps INTERFACE)

if(WIN32)
  # The mingw compiler must not see /usr/include (glibc's headers would break it),
  # so it gets a folder holding links to just the header-only libraries.
  set(WIN_HEADERS ${CMAKE_BINARY_DIR}/third_party_headers)
  file(MAKE_DIRECTORY ${WIN_HEADERS})
  foreach(lib nlohmann boost)
    if(NOT EXISTS ${WIN_HEADERS}/${lib})
      file(CREATE_LINK /usr/include/${lib} ${WIN_HEADERS}/${lib} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(taldrin_deps SYSTEM INTERFACE ${WIN_HEADERS})
  target_compile_definitions(taldrin_deps INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
    BOOST_ASIO_NO_DEPRECATED)
  target_link_libraries(taldrin_deps INTERFACE
    winhttp bcrypt ws2_32 mswsock shell32 user32 advapi32 psapi ole32 gdi32 comctl32)
  # The release build is compiled for size: the program waits on the network
  # and on its 15-second turns, so -O3 buys nothing a player would notice.
  string(REPLACE "-O3" "-Os" CMAKE_CXX_FLAGS_RELEASE "${CMAKE_CXX_FLAGS_RELEASE}")
  string(REPLACE "-O3" "-Os" CMAKE_C_FLAGS_RELEASE "${CMAKE_C_FLAGS_RELEASE}")
  # The release link keeps only what is reached: every function and object in
  # a section of its own, unreferenced sections dropped, symbols stripped.
  target_compile_options(taldrin_deps INTERFACE
    $<$<CONFIG:Release>:-ffunction-sections -fdata-sections>)
  target_link_options(taldrin_deps INTERFACE -static -static-libgcc -static-libstdc++
    $<$<CONFIG:Release>:-s -Wl,--gc-sections>)
  target_compile_options(taldrin_deps INTERFACE -Wa,-mbig-obj)
else()
  find_package(nlohmann_json REQUIRED)
  find_package(Boost REQUIRED)
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED)
  # sd-bus from libsystemd: the session bus (tray icon) and the system bus
  # (logind's sleep announcements).
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
  target_link_libraries(taldrin_deps INTERFACE
    nlohmann_json::nlohmann_json Boost::headers CURL::libcurl OpenSSL::Crypto PkgConfig::SYSTEMD)
endif()

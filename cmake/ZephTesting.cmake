# Test helpers: every Windows test program runs through Wine inside one
# shared session (prefix, wineserver, Xvfb) that a setup test starts and a
# cleanup test stops.
set(ZEPH_WINE_STATE ${CMAKE_BINARY_DIR}/wine)
set(ZEPH_WINEPREFIX ${CMAKE_BINARY_DIR}/wine/prefix)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(ZEPH_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEPH_WINE_RUN})

add_test(NAME wine_session_start
         COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-session.sh start ${ZEPH_WINE_STATE} ${ZEPH_WINEPREFIX})
set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME wine_session_stop
         COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-session.sh stop ${ZEPH_WINE_STATE} ${ZEPH_WINEPREFIX})
set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine)

# zeph_add_gtest(NAME SOURCES... [LIBS ...]): one GoogleTest program, one CTest test.
function(zeph_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} zeph_gtest_main)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${T_TIMEOUT})
endfunction()

# zeph_add_host_test(NAME COMMAND ...): a test driven from the build machine
# (for example a Python script that starts a local server and runs a tool under
# Wine). It gets ZEPH_WINE_RUN and ZEPH_BIN_DIR in its environment.
function(zeph_add_host_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "COMMAND;DEPENDS_TARGETS" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "ZEPH_WINE_RUN=${ZEPH_WINE_RUN};ZEPH_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ZEPH_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

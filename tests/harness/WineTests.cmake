# Tests that run Windows programs under Wine, in one shared session per ctest run: one
# Xvfb on a free display, one Wine prefix in the build folder, one persistent wineserver.
# Include from the top-level CMakeLists.txt of the Windows build, before the folders that
# add such tests:
#
#   libranto_add_wine_test(NAME <name> WINE_EXE <exe or target> [ARGS ...] [TIMEOUT <s>])
#       passes when the program's exit status is 0
#   libranto_add_e2e_test(NAME <name> SCRIPT <python file> [ARGS ...] [TIMEOUT <s>])
#       runs `python3 <script>` with the session's variables (see libranto_harness.py)
#
# Both require the fixture `libranto_wine` and share one resource lock, so they run one at a
# time even under `ctest -j`.
include_guard(GLOBAL)

find_program(LIBRANTO_PYTHON3 NAMES python3 REQUIRED)
set(LIBRANTO_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(LIBRANTO_HARNESS_PY ${CMAKE_CURRENT_LIST_DIR}/libranto_harness.py CACHE INTERNAL "")
set(LIBRANTO_WINE_SESSION_DIR ${CMAKE_BINARY_DIR}/wine-session CACHE INTERNAL "")
set(LIBRANTO_BIN_DIR ${CMAKE_BINARY_DIR}/bin CACHE INTERNAL "")
set(LIBRANTO_WINE_TEST_TIMEOUT 300 CACHE STRING "Default time limit of one Wine test, seconds")

set(_libranto_session ${LIBRANTO_PYTHON3} ${LIBRANTO_HARNESS_PY}
    --dir ${LIBRANTO_WINE_SESSION_DIR} --build ${CMAKE_BINARY_DIR} --bin ${LIBRANTO_BIN_DIR}
    --source ${CMAKE_SOURCE_DIR})

add_test(NAME harness_wine_session_setup COMMAND ${_libranto_session} setup)
set_tests_properties(harness_wine_session_setup PROPERTIES
  FIXTURES_SETUP libranto_wine RESOURCE_LOCK libranto_wine TIMEOUT 240)
add_test(NAME harness_wine_session_cleanup COMMAND ${_libranto_session} cleanup)
set_tests_properties(harness_wine_session_cleanup PROPERTIES
  FIXTURES_CLEANUP libranto_wine RESOURCE_LOCK libranto_wine TIMEOUT 90)

function(_libranto_wine_test_properties name timeout)
  if(NOT timeout)
    set(timeout ${LIBRANTO_WINE_TEST_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED libranto_wine RESOURCE_LOCK libranto_wine TIMEOUT ${timeout} LABELS wine)
endfunction()

function(libranto_add_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;WINE_EXE;TIMEOUT" "ARGS")
  if(NOT T_NAME OR NOT T_WINE_EXE)
    message(FATAL_ERROR "libranto_add_wine_test needs NAME and WINE_EXE")
  endif()
  set(exe ${T_WINE_EXE})
  if(TARGET ${T_WINE_EXE})
    set(exe $<TARGET_FILE:${T_WINE_EXE}>)
  endif()
  set(timeout ${T_TIMEOUT})
  if(NOT timeout)
    set(timeout ${LIBRANTO_WINE_TEST_TIMEOUT})
  endif()
  # The runner's own limit comes first, so that a hung program is killed and reported
  # rather than left to ctest.
  math(EXPR inner "${timeout} - 10")
  add_test(NAME ${T_NAME} COMMAND ${_libranto_session} --timeout ${inner} run -- ${exe} ${T_ARGS})
  _libranto_wine_test_properties(${T_NAME} "${timeout}")
endfunction()

function(libranto_add_e2e_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;SCRIPT;TIMEOUT" "ARGS")
  if(NOT T_NAME OR NOT T_SCRIPT)
    message(FATAL_ERROR "libranto_add_e2e_test needs NAME and SCRIPT")
  endif()
  get_filename_component(script ${T_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${_libranto_session} exec -- ${LIBRANTO_PYTHON3} ${script} ${T_ARGS})
  _libranto_wine_test_properties(${T_NAME} "${T_TIMEOUT}")
endfunction()

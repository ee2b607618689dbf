# Tests that run Windows programs under Wine, in Wine sessions side by side: each session has
# its own Xvfb on a free display, its own Wine prefix in the build folder and its own persistent
# wineserver, and runs one test at a time. Include from the top-level CMakeLists.txt of the
# Windows build, before the folders that add such tests:
#
#   libranto_add_wine_test(NAME <name> WINE_EXE <exe or target> [ARGS ...] [TIMEOUT <s>] [COST <n>])
#       passes when the program's exit status is 0
#   libranto_add_e2e_test(NAME <name> SCRIPT <python file> [ARGS ...] [TIMEOUT <s>] [COST <n>])
#       runs `python3 <script>` with the session's variables (see libranto_harness.py)
#
# Both require the fixture `libranto_wine`, which makes LIBRANTO_WINE_SESSIONS sessions. A test
# takes the first session that no other test holds, and waits while every one is held: run the
# Wine tests with no more at a time than there are sessions (tools/test.sh runs
# `ctest -j <sessions> -LE binary`).
include_guard(GLOBAL)

find_program(LIBRANTO_PYTHON3 NAMES python3 REQUIRED)
set(LIBRANTO_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
set(LIBRANTO_HARNESS_PY ${CMAKE_CURRENT_LIST_DIR}/libranto_harness.py CACHE INTERNAL "")
set(LIBRANTO_WINE_SESSION_DIR ${CMAKE_BINARY_DIR}/wine-sessions CACHE INTERNAL "")
set(LIBRANTO_BIN_DIR ${CMAKE_BINARY_DIR}/bin CACHE INTERNAL "")
set(LIBRANTO_WINE_TEST_TIMEOUT 300 CACHE STRING "Default time limit of one Wine test, seconds")
# Most of a Wine test's time is spent waiting (a program's start and end, a gate, a time limit),
# so there are more sessions than cores; at least two.
cmake_host_system_information(RESULT _libranto_cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR _libranto_default_sessions "${_libranto_cores} + 1")
if(_libranto_default_sessions LESS 2)
  set(_libranto_default_sessions 2)
endif()
set(LIBRANTO_WINE_SESSIONS ${_libranto_default_sessions} CACHE STRING "Wine sessions side by side")
if(NOT LIBRANTO_WINE_SESSIONS MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "LIBRANTO_WINE_SESSIONS must be a positive number, not '${LIBRANTO_WINE_SESSIONS}'")
endif()

set(_libranto_session ${LIBRANTO_PYTHON3} ${LIBRANTO_HARNESS_PY}
    --dir ${LIBRANTO_WINE_SESSION_DIR} --build ${CMAKE_BINARY_DIR} --bin ${LIBRANTO_BIN_DIR}
    --source ${CMAKE_SOURCE_DIR})

add_test(NAME harness_wine_session_setup COMMAND ${_libranto_session} --sessions ${LIBRANTO_WINE_SESSIONS} setup)
set_tests_properties(harness_wine_session_setup PROPERTIES FIXTURES_SETUP libranto_wine TIMEOUT 300)
add_test(NAME harness_wine_session_cleanup COMMAND ${_libranto_session} cleanup)
set_tests_properties(harness_wine_session_cleanup PROPERTIES FIXTURES_CLEANUP libranto_wine TIMEOUT 120)

# COST orders the longest tests first, so that the sessions end close together.
function(_libranto_wine_test_properties name timeout cost)
  if(NOT timeout)
    set(timeout ${LIBRANTO_WINE_TEST_TIMEOUT})
  endif()
  if(NOT cost)
    set(cost 1)
  endif()
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED libranto_wine TIMEOUT ${timeout} COST ${cost} LABELS wine)
endfunction()

function(libranto_add_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;WINE_EXE;TIMEOUT;COST" "ARGS")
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
  add_test(NAME ${T_NAME}
           COMMAND ${_libranto_session} --name ${T_NAME} --timeout ${inner} run -- ${exe} ${T_ARGS})
  _libranto_wine_test_properties(${T_NAME} "${timeout}" "${T_COST}")
endfunction()

function(libranto_add_e2e_test)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME;SCRIPT;TIMEOUT;COST" "ARGS")
  if(NOT T_NAME OR NOT T_SCRIPT)
    message(FATAL_ERROR "libranto_add_e2e_test needs NAME and SCRIPT")
  endif()
  get_filename_component(script ${T_SCRIPT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${T_NAME}
           COMMAND ${_libranto_session} --name ${T_NAME} exec -- ${LIBRANTO_PYTHON3} ${script} ${T_ARGS})
  _libranto_wine_test_properties(${T_NAME} "${T_TIMEOUT}" "${T_COST}")
endfunction()

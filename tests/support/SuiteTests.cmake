# Run after a test executable is built: lists its gtest suites and writes one ctest per suite (all the suite's
# tests in one process, so the suite pays its set-up once). Like GoogleTest's own discovery, the written file is
# read by ctest through the TEST_INCLUDE_FILES of the directory (see varnek_suite_tests in the top CMakeLists.txt).
#
# -D EXECUTABLE=<test executable>  -D OUTPUT=<file to write>
# -D BASE_TIMEOUT=<seconds for a suite>  -D TEST_TIMEOUT=<seconds more per test of the suite>
# -D DISCOVERY_TIMEOUT=<seconds for the listing>
# A suite passes or fails by the executable's exit status alone: a failure in a suite's set-up makes every test of
# the suite skip, and only the exit status still says that it failed.
cmake_minimum_required(VERSION 3.22)

execute_process(
  COMMAND "${EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT ${DISCOVERY_TIMEOUT})
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "Cannot list the tests of ${EXECUTABLE} (${result}):\n${listing}\n${errors}")
endif()

# The listing: "Suite.  # TypeParam = ..." at the start of a line, then "  Test  # GetParam() = ..." per test.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    else()
      list(APPEND suites "${suite}")
      set(tests_of_${suite} 0)
    endif()
  elseif(suite AND line MATCHES "^  ([^ #]+)" AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
    math(EXPR tests_of_${suite} "${tests_of_${suite}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  if(tests_of_${suite} EQUAL 0)
    continue()
  endif()
  math(EXPR timeout "${BASE_TIMEOUT} + ${TEST_TIMEOUT} * ${tests_of_${suite}}")
  string(APPEND script
    "add_test([=[${suite}]=] [=[${EXECUTABLE}]=] [=[--gtest_filter=${suite}.*]=])\n"
    "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT ${timeout})\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")

# One CTest test per test suite of a GoogleTest program.
#
# gtest_discover_tests makes one CTest test, and so one process, per test
# case: about 2900 processes, each loading a large program (and in the Qt
# programs starting a QApplication), which under the sanitizers cost more
# than many of the tests themselves. Here the suites are the unit: each runs
# its cases in one process with --gtest_filter=<suite>.*, and a failure names
# the suite and, in its output, the case.
#
# gy_discover_suites(target PREFIX <name> LABEL <label> [QT])
#   The tests are named "<name>:<suite>". A Qt program's suites whose name
#   ends in "OnDisplay" get the label "<label>-display" and run on the display
#   the caller provides; its other suites get <label> and Qt's offscreen
#   platform. A Qt-free program's suites get <label> as given.
#
# The suites are listed when CTest runs (the program is asked with
# --gtest_list_tests whenever it or these settings are newer than the list),
# as gtest_discover_tests' PRE_TEST mode does.
#
# gy_long_suites(target SUITES...)
#   Suites that run for minutes under the sanitizers: each of their cases is a
#   CTest test of its own ("<name>:<suite>.<case>"), with a cost that makes
#   CTest start them before the short suites. A suite of several minutes in
#   one process holds one core for all of that time, and started last, it
#   leaves the other cores idle at the end of the run. A name that is no
#   suite of the program gives a test that fails and says so.
#
# gy_first_suites(target SUITES...)
#   Suites whose one process runs longer than any case of a long suite under
#   the sanitizers, of one case or of cases too short to pay for a process
#   each: each stays one CTest test, with a cost that makes CTest start it
#   before everything else. Started late, such a suite alone keeps the run
#   going while the other cores are idle. A name that is no suite of the
#   program gives a test that fails and says so.

set(GY_SUITE_DISCOVERY_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/GySuiteDiscovery.cmake)

function(gy_discover_suites target)
  cmake_parse_arguments(S "QT" "PREFIX;LABEL" "" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(GY_SUITE_EXE \"$<TARGET_FILE:${target}>\")
set(GY_SUITE_PREFIX \"${S_PREFIX}\")
set(GY_SUITE_LABEL \"${S_LABEL}\")
set(GY_SUITE_QT ${S_QT})
set(GY_SUITE_WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\")
set(GY_SUITE_LIST \"${list_file}\")
set(GY_SUITE_SETTINGS \"${include_file}\")
set(GY_SUITE_CMAKE \"${CMAKE_COMMAND}\")
set(GY_SUITE_LONG \"$<TARGET_PROPERTY:${target},GY_LONG_SUITES>\")
set(GY_SUITE_FIRST \"$<TARGET_PROPERTY:${target},GY_FIRST_SUITES>\")
include(\"${GY_SUITE_DISCOVERY_SCRIPT}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

function(gy_long_suites target)
  set_property(TARGET ${target} APPEND PROPERTY GY_LONG_SUITES ${ARGN})
endfunction()

function(gy_first_suites target)
  set_property(TARGET ${target} APPEND PROPERTY GY_FIRST_SUITES ${ARGN})
endfunction()

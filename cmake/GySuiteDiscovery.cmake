# Run by CTest (see GyTestSuites.cmake): lists the suites of one test program
# into GY_SUITE_LIST when the program is newer than the list, then adds them.

if(NOT EXISTS "${GY_SUITE_EXE}")
  # Not built: one test that fails and says so.
  add_test("${GY_SUITE_PREFIX}:NOT_BUILT" "${GY_SUITE_EXE}")
  return()
endif()

if(NOT EXISTS "${GY_SUITE_LIST}" OR "${GY_SUITE_EXE}" IS_NEWER_THAN "${GY_SUITE_LIST}"
   OR "${GY_SUITE_SETTINGS}" IS_NEWER_THAN "${GY_SUITE_LIST}")
  execute_process(COMMAND "${GY_SUITE_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${GY_SUITE_WORKING_DIRECTORY}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                  TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${GY_SUITE_EXE} failed (${result}):\n${listing}\n${errors}")
  endif()

  # "Suite." (a parameterised one "Prefix/Suite." or "Suite/0.", with a
  # comment after it for typed tests), then its cases indented by two.
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)" AND NOT suite STREQUAL "")
      # A suite counts when it has a case that runs by default.
      set(name "${CMAKE_MATCH_1}")
      if(NOT name MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
        list(APPEND suites "${suite}")
        list(APPEND "cases.${suite}" "${name}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)

  set(content "# Written by GySuiteDiscovery.cmake from ${GY_SUITE_EXE} --gtest_list_tests\n")
  foreach(suite IN LISTS suites)
    if(GY_SUITE_QT AND suite MATCHES "OnDisplay$")
      set(properties "LABELS \"${GY_SUITE_LABEL}-display\"")
    elseif(GY_SUITE_QT)
      set(properties "LABELS \"${GY_SUITE_LABEL}\" ENVIRONMENT \"QT_QPA_PLATFORM=offscreen\"")
    else()
      set(properties "LABELS \"${GY_SUITE_LABEL}\"")
    endif()
    # A long suite (gy_long_suites): a test for each case, started first.
    list(FIND GY_SUITE_LONG "${suite}" long)
    if(NOT long EQUAL -1)
      set(filters "")
      foreach(case IN LISTS "cases.${suite}")
        list(APPEND filters "${suite}.${case}")
      endforeach()
      string(APPEND properties " COST 1000")
    else()
      set(filters "${suite}")
      # A long suite of short cases (gy_first_suites): one test, started
      # before the cases of the long suites.
      list(FIND GY_SUITE_FIRST "${suite}" first)
      if(NOT first EQUAL -1)
        string(APPEND properties " COST 2000")
      endif()
    endif()
    foreach(filter IN LISTS filters)
      if(filter STREQUAL suite)
        set(name "${GY_SUITE_PREFIX}:${suite}")
        set(filter "${suite}.*")
      else()
        set(name "${GY_SUITE_PREFIX}:${filter}")
      endif()
      string(APPEND content "add_test(\"${name}\" \"${GY_SUITE_EXE}\" \"--gtest_filter=${filter}\")\n")
      string(APPEND content "set_tests_properties(\"${name}\" PROPERTIES ${properties} "
                            "WORKING_DIRECTORY \"${GY_SUITE_WORKING_DIRECTORY}\")\n")
    endforeach()
  endforeach()
  # A long or first suite that the program does not have fails, named.
  set(named "")
  foreach(suite IN LISTS GY_SUITE_LONG)
    list(APPEND named "gy_long_suites|${suite}")
  endforeach()
  foreach(suite IN LISTS GY_SUITE_FIRST)
    list(APPEND named "gy_first_suites|${suite}")
  endforeach()
  foreach(entry IN LISTS named)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 function)
    list(GET entry 1 suite)
    list(FIND suites "${suite}" found)
    if(found EQUAL -1)
      set(name "${GY_SUITE_PREFIX}:${suite}:NO_SUCH_SUITE")
      string(APPEND content "add_test(\"${name}\" \"${GY_SUITE_CMAKE}\" -E echo \"${function} names ${suite},\""
                            " \"which is no suite of ${GY_SUITE_EXE}\")\n"
                            "set_tests_properties(\"${name}\" PROPERTIES WILL_FAIL TRUE LABELS \"${GY_SUITE_LABEL}\")\n")
    endif()
  endforeach()
  file(WRITE "${GY_SUITE_LIST}" "${content}")
endif()

include("${GY_SUITE_LIST}")

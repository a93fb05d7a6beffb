# Writes CTEST_FILE: one add_test per GoogleTest suite that TEST_PROGRAM lists, run in WORKING_DIRECTORY
# with ENVIRONMENT (its variables separated by "|"). Run by corvexanth_discover_suites after each link of the program.
execute_process(COMMAND ${TEST_PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE ${CTEST_FILE})
  message(FATAL_ERROR "${TEST_PROGRAM} --gtest_list_tests failed (${result}):\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  # A suite's line starts in the first column and ends its name with a dot; its tests are indented.
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    list(APPEND suites ${CMAKE_MATCH_1})
  endif()
endforeach()

string(REPLACE "|" ";" ENVIRONMENT "${ENVIRONMENT}")
# The suites that drive real windows offscreen carry the label "window", so that they can be run together
# with the end-to-end programs ("ctest -L 'e2e|window'").
set(labels "")
if(ENVIRONMENT MATCHES "QT_QPA_PLATFORM=")
  set(labels " LABELS window")
endif()
set(content "")
foreach(suite IN LISTS suites)
  string(APPEND content
    "add_test([==[${suite}]==] [==[${TEST_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " ENVIRONMENT [==[${ENVIRONMENT}]==]${labels})\n")
endforeach()
file(WRITE ${CTEST_FILE} "${content}")

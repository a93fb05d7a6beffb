# One ctest test per GoogleTest suite of a test program, in place of one per test: a suite's tests share
# one start of the program (the sanitizers' start is most of a short test's cost), and the suites still
# run side by side. The list is read from the program after each link, as gtest_discover_tests does.
set(CORVEXANTH_LIST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ListSuites.cmake)

function(corvexanth_discover_suites target)
  cmake_parse_arguments(SUITES "" "" "ENVIRONMENT" ${ARGN})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  # "|" stands for the list's separator on the way through the command line.
  string(REPLACE ";" "|" environment "${SUITES_ENVIRONMENT}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "TEST_PROGRAM=$<TARGET_FILE:${target}>" -D "CTEST_FILE=${ctest_file}"
      -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" -D "ENVIRONMENT=${environment}"
      -P ${CORVEXANTH_LIST_SUITES_SCRIPT}
    BYPRODUCTS ${ctest_file}
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${ctest_file})
endfunction()

# Registers the test program with CTest as one test per suite rather than one
# per test case. Every case still runs, in its suite's process, in order; a
# failure names its suite, and the suite's output names the case. One process
# per case started the program's libraries (and, in the sanitizer build, the
# sanitizer's runtime) about 850 times: most of the time of the tests went
# to starting and ending processes.
#
# After each link the program lists its suites and a script writes the
# CTest file; CTest reads it through the folder's include list.
set(ORVEN_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/write_test_suites.cmake)

function(orven_add_test_suites target)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(
    TARGET ${target} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}> -D TESTS_FILE=${tests_file}
            -P ${ORVEN_TEST_SUITES_SCRIPT}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(WRITE ${include_file} "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

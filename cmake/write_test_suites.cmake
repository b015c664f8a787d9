# Writes TESTS_FILE: one CTest test per suite of TEST_EXECUTABLE, each running
# that suite's cases with a filter. A suite's cost is its number of cases, so
# that CTest starts the large suites first on a machine with no timings yet.
execute_process(
  COMMAND ${TEST_EXECUTABLE} --gtest_list_tests
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()

# A suite instantiated over values ("Prefix/Suite") runs each value as a test
# of its own: its cases are few and long (an earlier build's backups, a seed's
# random story), and one process for them all ended the sanitizer's run alone
# long after the other processors were idle. Each keeps its suite's cost, so
# CTest still starts them among the large suites.
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(count_${suite} 0)
    set(cases_${suite})
  elseif(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
    list(APPEND cases_${suite} ${CMAKE_MATCH_1})
  endif()
endforeach()

set(content "")
foreach(suite IN LISTS suites)
  if(suite MATCHES "/")
    set(tests)
    foreach(case IN LISTS cases_${suite})
      list(APPEND tests "${suite}.${case}")
    endforeach()
  else()
    set(tests "${suite}")
  endif()
  foreach(test IN LISTS tests)
    if(test STREQUAL suite)
      set(filter "${suite}.*")
    else()
      set(filter "${test}")
    endif()
    string(APPEND content
           "add_test([==[${test}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT 900 COST ${count_${suite}})\n")
  endforeach()
endforeach()
file(WRITE ${TESTS_FILE} "${content}")

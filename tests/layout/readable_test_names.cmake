# Checks that every test of the test binaries has a readable, stable name: no
# parameterised test lists its value as a byte dump ("32-byte object <...>"),
# whose bytes hold pointers that change from build to build, so that
# `ctest -R`, `--gtest_filter` and `--rerun-failed` can name every test.
# Run as: cmake -DKW_TESTS_BINARIES=<binary>,<binary>... -P readable_test_names.cmake
string(REPLACE "," ";" binaries "${KW_TESTS_BINARIES}")
set(listing "")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND "${binary}" --gtest_list_tests
                  OUTPUT_VARIABLE one RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${binary} --gtest_list_tests failed: ${result}")
  endif()
  string(APPEND listing "${one}")
endforeach()
string(REGEX MATCHALL "[^\n]*-byte object <[^\n]*" dumps "${listing}")
if(dumps)
  list(LENGTH dumps count)
  string(REPLACE ";" "\n" dumps "${dumps}")
  message(FATAL_ERROR "${count} test(s) named by a byte dump; give the parameter "
                      "a PrintTo and the suite a name generator:\n${dumps}")
endif()
# A parameterised suite without a name generator numbers its tests; with the
# value printed, the number is all that tells them apart.
string(REGEX MATCHALL "\n  [A-Za-z0-9_]+/[0-9]+  # GetParam[^\n]*" numbered "${listing}")
if(numbered)
  list(LENGTH numbered count)
  string(REPLACE ";" "" numbered "${numbered}")
  message(FATAL_ERROR "${count} parameterised test(s) named by a number; give the suite "
                      "a name generator:${numbered}")
endif()

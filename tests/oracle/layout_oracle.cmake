# The layout oracle: random texts and fonts run through the kw binary, its
# page-index files and text windows checked against an independent model of
# the reader's layout (tests/oracle/kw_oracle.py). A bounded, fixed set of
# cases; run_oracle.py --cases N --seed S runs more.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_Interpreter_FOUND)
  add_test(NAME layout_oracle
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_oracle.py
            --kw $<TARGET_FILE:kw> --cases 200 --seed 1 --jobs 4 --real ${CMAKE_BINARY_DIR}/dos)
  set_tests_properties(layout_oracle PROPERTIES TIMEOUT 300)
else()
  # No interpreter: the test is there, and reported as skipped.
  add_test(NAME layout_oracle COMMAND ${CMAKE_COMMAND} -E echo "python3 not found: layout oracle skipped")
  set_tests_properties(layout_oracle PROPERTIES SKIP_REGULAR_EXPRESSION "skipped")
endif()

# The screen oracle: the same key scripts played on the kw binary and on an
# independent model of its screens (tests/oracle/screen_oracle.py), display
# memory compared byte for byte at every dump.
if(Python3_Interpreter_FOUND)
  add_test(NAME screen_oracle
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/compare_screens.py $<TARGET_FILE:kw>)
  set_tests_properties(screen_oracle PROPERTIES TIMEOUT 600)
endif()

# timecode: the SMPTE 12M timecode calculator.
target_sources(nalo PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/timecode/TimecodeCalculator.cpp)

vnt_add_test(nalo_timecode_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/TimecodeCalculatorTest.cpp
  LIBS nalo)

# SDTI-CP compatible system item: coder and parser of the system metadata pack and its sets.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFSDTICPSystemCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFSDTICPSystemParser.cpp)

vnt_add_test(klvmxf_sdticp_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFSDTICPSystemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFSDTICPFfmpegTest.cpp
  LIBS klvmxf klvmxf_testing)

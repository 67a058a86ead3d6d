# Reading whole files: the sequential reader, the partial reader and the run-in skipper.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFPartialReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFRunInSkipper.cpp)

vnt_add_test(klvmxf_reader_tests SHARDS 2 COST 40
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFPartialReaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFReaderFfmpegTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFReaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFRunInSkipperTest.cpp
  LIBS klvmxf klvmxf_testing)

# Writing whole files: the MXF muxer and writer, the sub-stream filter and the partition filter.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFMuxer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFPartitionFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFWriter.cpp)

vnt_add_test(klvmxf_muxer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFMuxerTest.cpp
  LIBS klvmxf klvmxf_testing)

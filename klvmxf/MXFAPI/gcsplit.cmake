# Generic-container splitter: edit units, system items and essence elements of a body stream.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFGCSplitter.cpp)

vnt_add_test(klvmxf_gcsplit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFGCSplitterTest.cpp
  LIBS klvmxf klvmxf_testing)

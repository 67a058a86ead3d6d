# Index tables: the coder and the parser of index table segments.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFIndexCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFIndexParser.cpp)
# Fresh instance UIDs for segments that have none.
target_link_libraries(klvmxf PRIVATE platform_sys)

vnt_add_test(klvmxf_index_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFIndexCoderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFIndexParserTest.cpp
  LIBS klvmxf klvmxf_testing platform_sys_testing)

# Header metadata: the coder of primer packs and primed sets, and the primed-set parsers.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFFormatMetadataCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFMetadataCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFMetadataParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFPrimedSetParser.cpp)

vnt_add_test(klvmxf_metadata_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFMetadataCoderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFMetadataParserTest.cpp
  LIBS klvmxf klvmxf_testing)

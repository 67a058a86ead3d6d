# coder: the header-metadata coder with the stored primers, its model factories, the KLV parser of
# cached KLV header metadata, and the MXF byte helpers of the synthesised file.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFByteHelpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/DravikPrimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/HeaderMetadataCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/KLVParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/MetadataFactories.cpp)

vnt_add_test(rvview_coder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/coder_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing)

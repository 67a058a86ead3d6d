# master: the master metadata (NALOMasterMetadata, NALODefaultMetadata, createNALOMasterMetadata) and the
# essence-format codes.
target_sources(nalo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/master/EssenceLabels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/master/NALODefaultMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/master/NALOMasterMetadata.cpp)

vnt_add_test(nalo_master_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOMasterMetadataTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOMasterMetadataFfmpegTest.cpp
  LIBS nalo klvmxf_testing)

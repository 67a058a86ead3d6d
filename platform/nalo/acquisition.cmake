# acquisition: the RDD 18 acquisition-metadata sets and their parser.
target_sources(nalo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/acquisition/AcquisitionMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/acquisition/MXFAcquisitionMetadataModelParser.cpp)

vnt_add_test(nalo_acquisition_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AcquisitionMetadataParserTest.cpp
  LIBS nalo)

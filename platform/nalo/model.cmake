# model: the header-metadata object model, its default factory and the tree assembly.
target_sources(nalo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/model/MetadataClasses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/MetadataQueries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/MetadataModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/MetadataRoot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/MetadataValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/model/NALODefaultMetadataFactory.cpp)

vnt_add_test(nalo_model_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MetadataModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MetadataModelTestSupport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MetadataRoundTripTest.cpp
  LIBS nalo klvmxf_testing)

# modelcoder: the model factories made of ready-made factories, the model coder and the model
# builder createNALOMetadataModel.
target_sources(nalo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modelcoder/MXFMetadataModelCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modelcoder/MXFMetadataModelFactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modelcoder/NALOMetadataModelBuilder.cpp)

vnt_add_test(nalo_modelcoder_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MetadataModelCoderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MetadataModelTestSupport.cpp
  LIBS nalo klvmxf_testing)

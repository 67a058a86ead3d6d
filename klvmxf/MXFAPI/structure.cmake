# Partition structure: the structure coder and validator, and the MXF splitter.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFSplitter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFStructureCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFStructureValidator.cpp)

vnt_add_test(klvmxf_structure_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFSplitterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFStructureCoderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFStructureFfmpegTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFStructureValidatorTest.cpp
  LIBS klvmxf klvmxf_testing)

# Generic-container coders: essence and system coders, structure padder, indexer and muxer.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFGCEssenceCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFGCIndexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFGCMuxer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFGCStructurePadder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFGCSystemCoder.cpp)

vnt_add_test(klvmxf_gc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFGCCodersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFGCStructureTest.cpp
  LIBS klvmxf klvmxf_testing)

# nalokqecomponent: the component master metadata, the component table and write target, the
# component information writer, and the master metadata of edit lists.
add_library(nalokqecomponent OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ComponentInfoStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComponentMasterMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ComponentTableInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditlistMasterMetadata.cpp
)
target_link_libraries(nalokqecomponent PUBLIC nalokqecommon nalokqetables kqeumid nrtfilecore nrtclipfiles)
# The common layer's own headers (logger) and the document steps of the stream writers.
target_include_directories(nalokqecomponent PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../NRTFileIO
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nalokqecomponent PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalokqecomponent)

# The metadata libraries start once per process with their own arena: an executable of its own.
vnt_add_test(nalokqecomponent_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/component_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editlist_master_metadata_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

# nalokqeuserdata: the free areas' buffered file and their folder and file operations.
add_library(nalokqeuserdata OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/UserDataFileIO.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserDataFolders.cpp
)
target_include_directories(nalokqeuserdata PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nalokqeuserdata PUBLIC nalokqecommon annulusbuffers annulusvolume annulususerdata volumemanager)
target_include_directories(nalokqeuserdata PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Common
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nalokqeuserdata PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalokqeuserdata)

vnt_add_test(nalokqeuserdata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/userdata_folders_test.cpp
  LIBS OSKOCOREAPI
)
target_include_directories(nalokqeuserdata_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../AnnulusFileIO/include)

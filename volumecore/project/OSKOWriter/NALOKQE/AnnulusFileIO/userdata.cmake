# annulususerdata: the user-data file writer (user-data and general files, write-once metadata files).
add_library(annulususerdata OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/UserDataFileIOImpl.cpp
)
# Headers are included as <AnnulusFileIO/...>.
target_include_directories(annulususerdata PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_include_directories(annulususerdata PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include ${CMAKE_CURRENT_LIST_DIR}/../Common
  $<TARGET_PROPERTY:platform_disc,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(annulususerdata PUBLIC annuluswriter annulusbuffers annulusvolume kqethread nalokqetables)
set_target_properties(annulususerdata PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC annulususerdata)

vnt_add_test(annulususerdata_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/userdata_writer_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)
target_include_directories(annulususerdata_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)

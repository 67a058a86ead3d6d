# volumemanager: recordable-frame calculation and the volume manager.
add_library(volumemanager OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/CalcRecordableFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentsRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeManagerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTCreator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FolderUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipComponentOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditlistOperations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserMetaOperations.cpp
)
# Headers are included as <VolumeManager/...>; the edited buffers of the rewrites are the recording
# driver's DataBuffer (defined in OSKOCOREAPI with the driver).
target_include_directories(volumemanager PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  ${CMAKE_CURRENT_LIST_DIR}/../NALOKQEAPI/include)
target_link_libraries(volumemanager PUBLIC nalokqecommon nalokqetables nrtfilecore annulusvolume)
target_include_directories(volumemanager PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(volumemanager PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC volumemanager)

vnt_add_test(volumemanager_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/calc_recordable_frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/contents_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/recordable_volume_test.cpp
  LIBS OSKOCOREAPI
)
# The recordable-time tests run on emulated volumes.
target_include_directories(volumemanager_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>
  ${CMAKE_CURRENT_LIST_DIR}/../AnnulusFileIO/include)

vnt_add_test(volumeupdate_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/update_protocol_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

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
# The metadata libraries' start of the management-file check.
target_link_libraries(volumemanager PRIVATE hdrftrmod)
target_include_directories(volumemanager PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(volumemanager PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC volumemanager)

vnt_add_test(volumemanager_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/calc_recordable_frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/contents_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/recordable_volume_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editlist_operations_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)
# The recordable-time tests run on emulated volumes.
target_include_directories(volumemanager_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>
  ${CMAKE_CURRENT_LIST_DIR}/../AnnulusFileIO/include)

# User metadata, label and management-file check on emulated volumes.
vnt_add_test(volumemanager_usermeta_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/user_meta_operations_test.cpp
  LIBS OSKOCOREAPI metalib_testing
)
# The deletion killed at each of its steps runs in vnt_volume.
target_compile_definitions(volumemanager_usermeta_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>")
add_dependencies(volumemanager_usermeta_tests vnt_volume)

vnt_add_test(volumeupdate_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/update_protocol_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/clip_operations_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
  SHARDS 5 COST 80
)
# The clip operation tests write their volumes with vnt_volume init.
target_include_directories(volumeupdate_tests PRIVATE $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(volumeupdate_tests PRIVATE VNT_VOLUME="$<TARGET_FILE:vnt_volume>")
add_dependencies(volumeupdate_tests vnt_volume)
include(${CMAKE_CURRENT_LIST_DIR}/tools.cmake)

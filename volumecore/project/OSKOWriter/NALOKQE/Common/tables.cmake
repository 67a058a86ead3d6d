# nalokqetables: the volume index file, the content tables, the write targets, the disc volume
# control, the drive settings and the volumes' settings.
add_library(nalokqetables OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/AliasName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipTableInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditListTableInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileNameDecorator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OEditList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OUserMeta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RefChecker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RvfsCtrlVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableInfoBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeSettings.cpp
)
# The index and alias records come from the metadata stream writers' headers.
target_include_directories(nalokqetables PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../NRTFileIO/include)
target_include_directories(nalokqetables PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../AnnulusFileIO/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
target_link_libraries(nalokqetables PUBLIC nalokqecommon)
set_target_properties(nalokqetables PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalokqetables)

vnt_add_test(nalokqetables_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/disc_volume_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/drive_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/edit_list_target_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/file_name_decorator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/index_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/naming_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ref_checker_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/tables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/xml_parser_start_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads ${CMAKE_DL_LIBS}
)

# vnt_disc R: what a disc volume control answers on R (emulated volumes in tests).
add_executable(vnt_disc ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_disc.cpp ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_disc_free.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_disc_replace.cpp)
target_link_libraries(vnt_disc PRIVATE OSKOCOREAPI)
target_compile_definitions(nalokqetables_tests PRIVATE VNT_DISC_PATH="$<TARGET_FILE:vnt_disc>")
add_dependencies(nalokqetables_tests vnt_disc)

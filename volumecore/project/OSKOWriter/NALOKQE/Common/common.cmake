# nalokqecommon: conversions, clip master metadata, writer utilities, mixed-format check, bounded
# reading of volume files.
add_library(nalokqecommon OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ConvertFunc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MixedCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NALOKQEMasterMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSKOWriterLastError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UtcTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeWriterLock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WriterUtil.cpp
)
# Headers are included as <NALOKQE/...>; the disc volume control's header uses the driver
# records and the drive settings the property-list reader of platform/sys, both linked into
# OSKOCOREAPI.
target_include_directories(nalokqecommon PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  $<TARGET_PROPERTY:platform_disc,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(nalokqecommon PUBLIC oskowriter_errors klvmxf metacommon metaxml mehfengine nrtreader nrtmodel)
# The common layer's own headers (platform shims, logger) of the library these objects go into.
target_include_directories(nalokqecommon PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nalokqecommon PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalokqecommon)

vnt_add_test(nalokqecommon_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/convert_func_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/master_metadata_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mixed_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/volume_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/volume_writer_lock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/writer_util_test.cpp
  LIBS OSKOCOREAPI metalib_testing platform_sys_testing Threads::Threads
)

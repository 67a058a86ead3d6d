# nrtupdate: the unallocated-space manager of the metadata files, their file backends and the
# updaters that replace a metadata file on the volume step by step.
add_library(nrtupdate OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/NRTMetaFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTMetaFileFlush.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateFileBase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/USBManager.cpp
)
target_include_directories(nrtupdate PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtupdate PUBLIC nrtfilecore annulusvolume annulusrmedia)
# The common layer's headers (text conversions, platform shims, logger).
target_include_directories(nrtupdate PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nrtupdate PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nrtupdate)

vnt_add_test(nrtupdate_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/provider_flush_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/replace_tool_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/update_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/usb_manager_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)
target_compile_definitions(nrtupdate_tests PRIVATE VNT_DISC_PATH="$<TARGET_FILE:vnt_disc>")
add_dependencies(nrtupdate_tests vnt_disc)

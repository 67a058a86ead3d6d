# nrtclipfiles: the stream writers of a clip's metadata files (C01.SMI, M01.XML, I01.PPN, general
# metadata), the index and disc information writers as a recording uses them, and the index and
# alias records.
add_library(nrtclipfiles OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ClipInfoStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipNRTMetaBindings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClipNRTMetaStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexAndDiscInfoStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexBindings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexMixedCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexNALOAttributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureAndGeneralMetaStreamWriter.cpp
)
target_include_directories(nrtclipfiles PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtclipfiles PUBLIC nrtfilecore hdrftrmod)
# The common layer's Xerces-C text conversions, of the library these objects go into.
target_include_directories(nrtclipfiles PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nrtclipfiles PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nrtclipfiles)

vnt_add_test(nrtclipfiles_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/clip_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/clip_nrt_meta_volume_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/index_writer_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

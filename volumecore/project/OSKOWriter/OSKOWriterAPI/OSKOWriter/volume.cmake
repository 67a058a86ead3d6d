# oskowritervolume: the writer API's volume operations over the volume manager, the conversion of
# its results into writer exceptions, and the metadata-file editors with their file buffer.
add_library(oskowritervolume OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/MetadataEditors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSKOWriterVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeManagerWrapper.cpp
)
target_include_directories(oskowritervolume PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(oskowritervolume PUBLIC oskowriter_errors oskowriterbase annulusbuffers nalokqecommon
  volumemanager)
target_include_directories(oskowritervolume PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(oskowritervolume PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC oskowritervolume)

vnt_add_test(oskowritervolume_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/volume_manager_wrapper_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/volume_functions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/metadata_editors_test.cpp
  LIBS OSKOCOREAPI metalib_testing
)

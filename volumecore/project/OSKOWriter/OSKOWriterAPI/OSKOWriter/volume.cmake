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

# A host program built on the library alone, run on a volume the tools made.
add_executable(first_use_host ${CMAKE_CURRENT_LIST_DIR}/tests/first_use_host.cpp)
target_link_libraries(first_use_host PRIVATE OSKOCOREAPI)
vnt_add_test(oskowriter_first_use_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/first_use_test.cpp
)
target_compile_definitions(oskowriter_first_use_tests PRIVATE FIRST_USE_HOST="$<TARGET_FILE:first_use_host>"
  VNT_VOLUME="$<TARGET_FILE:vnt_volume>" RVUDFCTL="$<TARGET_FILE:rvudfctl>")
add_dependencies(oskowriter_first_use_tests first_use_host vnt_volume rvudfctl)

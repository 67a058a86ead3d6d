# Recording through the engine from a recording-format stream: the test source over klvmxf's
# reader, the folder capture, the vnt_record tool, its benchmark and the end-to-end tests (built
# with the tests, not installed).
add_library(nalokqerecord STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tools/FolderCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/RecordSource.cpp
)
target_include_directories(nalokqerecord PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tools)
target_link_libraries(nalokqerecord PUBLIC OSKOCOREAPI klvmxf)

add_executable(vnt_record ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_record.cpp)
target_link_libraries(vnt_record PRIVATE nalokqerecord)
# The volume tools' word on a root without its index.
target_include_directories(vnt_record PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../VolumeManager/tools
  $<TARGET_PROPERTY:rvudf_emu,INTERFACE_INCLUDE_DIRECTORIES>)

add_executable(vnt_record_bench ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_record_bench.cpp)
target_link_libraries(vnt_record_bench PRIVATE nalokqerecord)

vnt_add_test(nalokqerecord_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_readback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/record_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/store_hook_test.cpp
  LIBS nalokqerecord klvmxf_testing Threads::Threads
  SHARDS 6 COST 90
)
target_compile_definitions(nalokqerecord_tests PRIVATE
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_VOLUME="$<TARGET_FILE:vnt_volume>")
add_dependencies(nalokqerecord_tests vnt_rewrap vnt_record vnt_volume)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/nrt_readback.cpp
  TARGET_DIRECTORY nalokqerecord_tests PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

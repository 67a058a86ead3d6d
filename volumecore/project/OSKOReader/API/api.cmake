# The reader API OSKO_*: its exported entry points, the frame they share and their bodies.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OSKOSDKAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OSKOSDKErrorAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKFileAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKMiscAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKNotifyAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/_OSKOSDKVolumeAPI.cpp)

# The frame's unit tests, and end-to-end tests over volumes the writer's tools record.
vnt_add_test(reader_api_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/reader_api_frame_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/reader_api_volume_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/volume_tools_view_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing platform_sys_testing oskocore_log_testing Threads::Threads ${CMAKE_DL_LIBS}
  SHARDS 2 COST 60
)
target_compile_definitions(reader_api_tests PRIVATE
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
  VNT_VOLUME="$<TARGET_FILE:vnt_volume>" RVUDFCTL="$<TARGET_FILE:rvudfctl>"
  VNT_CLIPREAD="$<TARGET_FILE:vnt_clipread>" VNT_META="$<TARGET_FILE:vnt_meta>")
add_dependencies(reader_api_tests vnt_rewrap vnt_record vnt_volume rvudfctl vnt_clipread vnt_meta)

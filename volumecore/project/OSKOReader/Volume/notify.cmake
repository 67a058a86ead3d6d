# The writer's change notifications of an opened volume.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/NotifyFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifyAttributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifyCreate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifyDelete.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifyMove.cpp)

# Tests over small volumes written file by file, and over volumes the writer's tools record.
vnt_add_test(notify_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/notify_frame_test.cpp)
vnt_add_test(notify_create_delete_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/notify_create_delete_test.cpp
  SHARDS 3 COST 50)
vnt_add_test(notify_move_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/notify_move_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../API/tests/notify_volume_test.cpp
  SHARDS 4 COST 50)
foreach(notify_test notify_frame_tests notify_create_delete_tests notify_move_tests)
  target_link_libraries(${notify_test} PRIVATE OSKOCOREAPI klvmxf_testing Threads::Threads ${CMAKE_DL_LIBS})
  target_compile_definitions(${notify_test} PRIVATE
    VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>"
    VNT_VOLUME="$<TARGET_FILE:vnt_volume>" RVUDFCTL="$<TARGET_FILE:rvudfctl>")
  add_dependencies(${notify_test} vnt_rewrap vnt_record vnt_volume rvudfctl)
endforeach()

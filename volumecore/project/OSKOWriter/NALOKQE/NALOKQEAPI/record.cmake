# Recording through the engine from a recording-format stream: the test source over klvmxf's
# reader, the folder capture, the vnt_record tool and the end-to-end tests (built with the tests,
# not installed).
add_library(nalokqerecord STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tools/FolderCapture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/RecordSource.cpp
)
target_include_directories(nalokqerecord PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tools)
target_link_libraries(nalokqerecord PUBLIC OSKOCOREAPI klvmxf)

vnt_add_test(nalokqerecord_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/store_hook_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)

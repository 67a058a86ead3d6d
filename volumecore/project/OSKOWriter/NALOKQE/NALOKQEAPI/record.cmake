# Recording through the engine from a recording-format stream: the test source over klvmxf's
# reader, the vnt_record tool and the end-to-end tests (built with the tests, not installed).
vnt_add_test(nalokqerecord_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/store_hook_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)

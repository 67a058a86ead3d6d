# vnt_meta --writer: the tool is built with the index library; its writer dispatcher and kinds are
# compiled in from here (it links OSKOCOREAPI, which holds the writers).
target_sources(vnt_meta PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_meta_writer.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_meta_writer_kinds.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_meta_index_writer.cpp)
target_include_directories(vnt_meta PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tools)

# The dispatcher with a table of the test's own.
vnt_add_test(nrtwritertool_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_meta_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vnt_meta_writer_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)
target_include_directories(nrtwritertool_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tools)
target_compile_definitions(nrtwritertool_tests PRIVATE VNT_META="$<TARGET_FILE:vnt_meta>")
add_dependencies(nrtwritertool_tests vnt_meta)

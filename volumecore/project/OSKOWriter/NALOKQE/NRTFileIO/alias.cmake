# The alias list: its bindings beside the store step (which serialises it through the C alias
# library), its stream writer beside the other volume file writers.
target_sources(nrtfilecore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AliasBindings.cpp)
target_link_libraries(nrtfilecore PUBLIC discheaders idxheaders)
target_sources(nrtclipfiles PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AliasStreamWriter.cpp)
# Its error log lines go through the core's logger.
target_include_directories(nrtclipfiles PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
# vnt_meta --writer's alias kind.
target_sources(vnt_meta PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_meta_writer_alias.cpp)

vnt_add_test(nrtalias_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/alias_writer_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)
# The index the alias list is read against comes from the index library's test fixture.
target_include_directories(nrtalias_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../../metalib/index/tests)
target_compile_definitions(nrtalias_tests PRIVATE VNT_META="$<TARGET_FILE:vnt_meta>")
add_dependencies(nrtalias_tests vnt_meta)

# The edit list (E01.SMI), disc meta (DISCMETA.XML) and disc information (DISCINFO.XML) stream
# writers, part of nrtclipfiles.
target_sources(nrtclipfiles PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DiscInfoStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DiscMetaStreamWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditlistStreamWriter.cpp
)
target_link_libraries(nrtclipfiles PUBLIC idxheaders discheaders)
target_include_directories(nrtclipfiles PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)

vnt_add_test(nrteditdisc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/disc_info_writer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/disc_meta_writer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/editlist_writer_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
  SHARDS 2 COST 40
)
target_include_directories(nrteditdisc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../../metalib/index/tests)

# vnt_meta --writer's discmeta and smil kinds.
target_sources(vnt_meta PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_meta_writer_editdisc.cpp)
target_sources(nrteditdisc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/vnt_meta_editdisc_test.cpp)
target_compile_definitions(nrteditdisc_tests PRIVATE VNT_META="$<TARGET_FILE:vnt_meta>")
add_dependencies(nrteditdisc_tests vnt_meta)

# reader part of the non-real-time metadata library: the M01.XML document builder and parse entry.
add_library(nrtreader OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/nrt_attr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_changes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_parse.cpp
)
target_include_directories(nrtreader PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtreader PUBLIC metacommon metaxml)
# nrtParseNrtMeta is exported by OSKOCOREAPI.
target_link_libraries(OSKOCOREAPI PUBLIC nrtreader)

vnt_add_test(nrtreader_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_parse_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)
target_include_directories(nrtreader_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# nrtelistfiles: the stream writer of an edit list's non-real-time metadata file M01.XML.
add_library(nrtelistfiles OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/EditlistNRTMetaStreamWriter.cpp
)
target_include_directories(nrtelistfiles PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtelistfiles PUBLIC nrtfilecore nrtclipfiles metaindex)
set_target_properties(nrtelistfiles PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nrtelistfiles)

vnt_add_test(nrtelistfiles_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/editlist_nrt_meta_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/writer_slots_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

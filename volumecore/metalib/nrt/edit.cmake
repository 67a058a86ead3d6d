# edit part of the non-real-time metadata library: record editing, essence-mark editing,
# partial records and the time-code insert merge. Its header is nrt/nrt_edit.h.
add_library(nrtedit OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/nrt_em_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_part.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_tcins_merge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_wrapper.cpp
)
target_include_directories(nrtedit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtedit PUBLIC metacommon metaxml)
# The editing nrt* functions are exported by OSKOCOREAPI.
target_link_libraries(OSKOCOREAPI PUBLIC nrtedit)

vnt_add_test(nrtedit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_edit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_em_edit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_part_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_tcins_merge_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

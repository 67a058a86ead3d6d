# edit-list LTC: the LTC table and duration of an edit list's metadata from the index edit list or
# a media-profile edit-list material.
add_library(nrtedlltc OBJECT ${CMAKE_CURRENT_LIST_DIR}/nrt_edl_ltc.cpp)
target_include_directories(nrtedlltc PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtedlltc PUBLIC metacommon metaxml idxheaders discheaders)
target_link_libraries(OSKOCOREAPI PUBLIC nrtedlltc)

vnt_add_test(nrtedlltc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_edl_ltc_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

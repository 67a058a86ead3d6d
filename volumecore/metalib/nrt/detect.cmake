# detect part of the non-real-time metadata library: change-point detection while recording.
add_library(nrtdetect OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/nrt_chg_cleanup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_dtct_chgpnt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_dtct_ringbuf.cpp
)
target_include_directories(nrtdetect PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtdetect PUBLIC metacommon metaxml)
# The nrt* detection operations are exported by OSKOCOREAPI.
target_link_libraries(OSKOCOREAPI PUBLIC nrtdetect)

vnt_add_test(nrtdetect_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_chg_cleanup_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_detect_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

# pairing: 720p frame pairs of the record and the accessors that give paired counts in frames.

add_library(nrtpairing OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/nrt_720p.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_720p_acc.cpp
)
target_include_directories(nrtpairing PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtpairing PUBLIC metacommon metaxml idxheaders)
target_link_libraries(OSKOCOREAPI PUBLIC nrtpairing)

vnt_add_test(nrtpairing_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_720p_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

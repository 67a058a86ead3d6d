# facade: the metadata file and recording facades and the NRT document inside partitions.
add_library(mehffacade OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/meps_api_as.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meps_api_as_idx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/merec_api_as.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_nrt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xds_nrt_ltcchgpnt.cpp
)
target_include_directories(mehffacade PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehffacade PUBLIC metacommon metaxml nrtmodel nrtpairing idxheaders)
target_link_libraries(OSKOCOREAPI PUBLIC mehffacade)

vnt_add_test(mehffacade_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_facade_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_index_facade_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_recording_test.cpp
  LIBS mehf_rewrap OSKOCOREAPI klvmxf klvmxf_testing metalib_testing
)

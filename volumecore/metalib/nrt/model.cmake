# model part of the non-real-time metadata library.
add_library(nrtmodel OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/cdl_serializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cdl_structureutils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meta_chk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meta_cpy_nrt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_chk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_serializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_srlz_util.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_structureutils.cpp
)
target_include_directories(nrtmodel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtmodel PUBLIC metacommon metaxml)
# The nrt* and cdl* functions are exported by OSKOCOREAPI.
target_link_libraries(OSKOCOREAPI PUBLIC nrtmodel)

vnt_add_test(nrtmodel_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_copy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_roundtrip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_serializer_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

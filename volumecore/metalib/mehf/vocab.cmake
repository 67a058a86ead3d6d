# vocab part of the header and footer library: header metadata vocabulary and the property writers.
add_library(mehfvocab OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mxf_crt_ltag.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_crt_ltag_desc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_crt_settbl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_hm_vocab.cpp
)
target_include_directories(mehfvocab PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehfvocab PUBLIC metacommon)
target_link_libraries(OSKOCOREAPI PUBLIC mehfvocab)

vnt_add_test(mehfvocab_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_crt_ltag_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_hm_vocab_test.cpp
  LIBS OSKOCOREAPI klvmxf metalib_testing
)

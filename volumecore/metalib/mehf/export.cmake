# export part of the header and footer library: size calculation, interleaved export and its facades.
add_library(mehfexport OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mehf_exp_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_exp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_exp_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_size.cpp
)
target_include_directories(mehfexport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehfexport PUBLIC metacommon)
target_link_libraries(OSKOCOREAPI PUBLIC mehfexport)

vnt_add_test(mehfexport_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_size_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_exp_test.cpp
  LIBS OSKOCOREAPI klvmxf klvmxf_testing metalib_testing
)

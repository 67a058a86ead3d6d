# mehf engine: block and entry points, coding helpers, creation module, footers and facades.
add_library(mehfengine OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mehf_cre_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_crt_hdrftr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_crt_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_crt_rtm.cpp
)
target_include_directories(mehfengine PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehfengine PUBLIC metacommon)
target_link_libraries(OSKOCOREAPI PUBLIC mehfengine)

# The product registration is process-wide: its tests run in an executable of their own.
vnt_add_test(mehf_common_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_common_test.cpp
  LIBS OSKOCOREAPI metalib_testing
)

vnt_add_test(mehf_create_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_create_test.cpp
  LIBS OSKOCOREAPI klvmxf klvmxf_testing metalib_testing
)

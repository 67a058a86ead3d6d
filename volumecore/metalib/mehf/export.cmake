# export part of the header and footer library: size calculation, interleaved export and its facades.
add_library(mehfexport OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mehf_exp_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_exp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_exp_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_exp_sound_hdr.cpp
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

# The recording-format stream builder: a test library and its tool, built with the tests only.
add_library(mehf_rewrap STATIC
  ${CMAKE_CURRENT_LIST_DIR}/tests/rewrap/Rewrap.cpp
)
target_include_directories(mehf_rewrap PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tests/rewrap)
target_link_libraries(mehf_rewrap PUBLIC OSKOCOREAPI klvmxf)

add_executable(vnt_rewrap ${CMAKE_CURRENT_LIST_DIR}/tests/rewrap/vnt_rewrap.cpp)
target_link_libraries(vnt_rewrap PRIVATE mehf_rewrap)

vnt_add_test(mehf_rewrap_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_rewrap_test.cpp
  LIBS mehf_rewrap klvmxf_testing metalib_testing
)

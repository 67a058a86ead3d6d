# mehf engine: block and entry points, coding helpers, creation module, footers and facades.
add_library(mehfengine OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mxf_common.cpp
)
target_include_directories(mehfengine PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehfengine PUBLIC metacommon)
target_link_libraries(OSKOCOREAPI PUBLIC mehfengine)

# model part of the non-real-time metadata library.
add_library(nrtmodel OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/nrt_structureutils.cpp
)
target_include_directories(nrtmodel PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtmodel PUBLIC metacommon metaxml)
# The nrt* and cdl* functions are exported by OSKOCOREAPI.
target_link_libraries(OSKOCOREAPI PUBLIC nrtmodel)

# Find data and directory searches of the virtual tree.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FindData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Finder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealFinder.cpp)

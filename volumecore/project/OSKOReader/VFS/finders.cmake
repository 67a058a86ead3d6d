# Find data and directory searches of the virtual tree.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FindData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Finder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealFinder.cpp)

vnt_add_test(vfs_find_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vfs_find_test.cpp
  LIBS OSKOCOREAPI
)

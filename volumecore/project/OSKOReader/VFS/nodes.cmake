# The virtual tree's nodes and the virtual paths.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VFSPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VFSNode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VFSNodeDirectory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VFSNodeFiles.cpp)

vnt_add_test(vfs_node_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/vfs_path_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vfs_node_test.cpp
  LIBS OSKOCOREAPI)

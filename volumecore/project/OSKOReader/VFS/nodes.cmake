# The virtual tree's nodes and the virtual paths.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/VFSPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VFSNode.cpp)

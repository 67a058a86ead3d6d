# The tree builder of an opened volume and the media-profile generation.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FSMUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaProfileGeneration.cpp
)

# The tree builder of an opened volume and the media-profile generation.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FSMUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaProfileGeneration.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileStructureManagerTree.cpp
)

vnt_add_test(volume_tree_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fsm_models_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/mediapro_gen_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/tree_test.cpp
  LIBS OSKOCOREAPI
)

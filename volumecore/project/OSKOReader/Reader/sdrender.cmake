# sdrender: the edit-unit renderers of D-10 and DV clips and the DV-DIF frame builder.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/D10AudioRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/D10EditUnitRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/DVEditUnitRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/spms/DIFFrameBuilder.cpp)

vnt_add_test(rvview_sdrender_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sd_render_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing)

# Edit-unit renderers of the synthesised clip file (HD and Zorv intra), the HD body partition
# metadata renderer, and the header and footer caches.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/EditUnitRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/HeaderFooterCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/HDEditUnitRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/ZorvEditUnitRenderer.cpp)

vnt_add_test(rvview_hdrender_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hd_render_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing)
# Clips recorded onto emulated volumes by the writer's tools.
target_include_directories(rvview_hdrender_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/tests)
target_compile_definitions(rvview_hdrender_tests PRIVATE
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>")
add_dependencies(rvview_hdrender_tests vnt_rewrap vnt_record)

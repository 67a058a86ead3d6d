# renderers: the element writers that the edit-unit renderers share: system item generator,
# real-time metadata decoder and ANC element renderer, picture re-wrapper and AES3 element renderer.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/AES3Renderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/AncRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/ElementWrapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/PictureRewrapper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/RealtimeMetadataDecoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Renderers/SystemItemGenerator.cpp)
# The camera metadata set of the system item comes from the header-footer library.
target_link_libraries(rvview PRIVATE mehfcamera)

vnt_add_test(rvview_renderers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/renderers_test.cpp
  LIBS OSKOCOREAPI)

# The read-only view's generated media profile checked by this reader: kind detection and
# readMediaProfileFile (schema validation included) must accept it.
vnt_add_test(rvxml_mediapro_checker_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/rvxml_mediapro_accepted_test.cpp
  LIBS OSKOCOREAPI vantrel_discmeta_xml
)
target_include_directories(rvxml_mediapro_checker_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOReader/XML/tests ${CMAKE_CURRENT_SOURCE_DIR}/../messages/xml/tests)

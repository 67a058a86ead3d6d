# avcparser sources and tests of vantrel_essence.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVCParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVCEssenceParser.cpp
)

vnt_add_test(vantrel_avc_parser_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/avc_parser_test.cpp
  LIBS vantrel_essence
)

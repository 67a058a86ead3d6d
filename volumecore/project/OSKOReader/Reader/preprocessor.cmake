# The clip reader's metadata preprocessor: picture pointers, the essence header parser, audio element
# sizes and the synthesised header metadata.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/AudioElementSize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/PicturePointerProcessor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/MXFHeaderMetadataParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/HeaderMetadataSynthesis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataPreprocessor/MetadataPreprocessor_impl.cpp)

vnt_add_test(rvview_preprocessor_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/preprocessor_leaves_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/header_parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/preprocessor_test.cpp
    ${CMAKE_SOURCE_DIR}/platform/nalo/tests/MetadataModelTestSupport.cpp
  LIBS OSKOCOREAPI klvmxf_testing)
# Models coded into files by the stand-in's test support; commands run as the volume tools' tests run them.
target_include_directories(rvview_preprocessor_tests PRIVATE ${CMAKE_SOURCE_DIR}/platform/nalo/tests
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/tests)
# Clips recorded onto emulated volumes by the writer's tools.
target_compile_definitions(rvview_preprocessor_tests PRIVATE
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>")
add_dependencies(rvview_preprocessor_tests vnt_rewrap vnt_record)

# The VC-3 and Blem validators of the validator chain, and the simple metadata handler.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BlemBitstreamValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VC3BitstreamValidator.cpp
)
# Their file-local tables share names with the MPEG-2 validator's.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/BlemBitstreamValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VC3BitstreamValidator.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

vnt_add_test(vantrel_vc3blem_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/vc3_bitstream_validator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/blem_bitstream_validator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/simple_metadata_handler_test.cpp
  LIBS vantrel_essence mxf_constants klvmxf_testing
)

# ffmpeg's DNxHD files and Blem fixture files through the developer tool.
vnt_add_test(vantrel_vc3blem_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vc3blem_tool_test.cpp
  LIBS vantrel_mxf klvmxf_testing
)
# The header-metadata model of the essence validator tests builds the Blem files.
target_include_directories(vantrel_vc3blem_tool_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../mxf/tests)
target_compile_definitions(vantrel_vc3blem_tool_tests PRIVATE
  VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_vc3blem_tool_tests vantrel_mxf_validate)

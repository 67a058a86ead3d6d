# The ProRes bitstream validator of the validator chain.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProResBitstreamValidator.cpp
)

vnt_add_test(vantrel_prores_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/prores_bitstream_validator_test.cpp
  LIBS vantrel_essence mxf_constants klvmxf_testing
)

# ffmpeg's ProRes files, and copies with changed keys and descriptor fields, through the developer tool.
vnt_add_test(vantrel_prores_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/prores_tool_test.cpp
  LIBS klvmxf_testing
)
target_compile_definitions(vantrel_prores_tool_tests PRIVATE
  VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_prores_tool_tests vantrel_mxf_validate)

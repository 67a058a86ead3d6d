# The MPEG-2 (elementary stream and D-10) and DV-DIF validators of the validator chain.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DVStreamValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MPEG2BitstreamValidator.cpp
)

vnt_add_test(vantrel_mpeg2dv_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mpeg2_bitstream_validator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/dv_stream_validator_test.cpp
  LIBS vantrel_essence mxf_constants klvmxf_testing
)

# ffmpeg's MPEG-2, D-10 and DV files through the whole check and through the developer tool.
vnt_add_test(vantrel_mpeg2dv_check_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mpeg2dv_check_file_test.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing
)
target_compile_definitions(vantrel_mpeg2dv_check_file_tests PRIVATE
  VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_mpeg2dv_check_file_tests vantrel_mxf_validate)

# The RAW and Vorn camera-frame validators of the validator chain.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CameraFrameReports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RAWBitstreamValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VornBitstreamValidator.cpp
)

vnt_add_test(vantrel_vornraw_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/raw_bitstream_validator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vorn_bitstream_validator_test.cpp
  LIBS vantrel_essence mxf_constants klvmxf_testing
)

# Whole fixture files through the file validator's chain.
vnt_add_test(vantrel_vornraw_check_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vornraw_check_file_test.cpp
  LIBS vantrel_mxf klvmxf_testing
)
target_include_directories(vantrel_vornraw_check_file_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../mxf/tests)

# avcchecks sources and tests of vantrel_essence: the access-unit checks of the AVC bitstream
# validator, the AVC Intra parameter-set rows and scaling lists.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVCAccessUnitChecks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVCIntraScalingLists.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVCParameterSetChecks.cpp
)

vnt_add_test(vantrel_avc_checks_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/avc_access_unit_checks_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/avc_parameter_set_checks_test.cpp
  LIBS vantrel_essence mxf_constants
)

# AVC-Intra files of ffmpeg's libx264 through the whole check and through the developer tool.
vnt_add_test(vantrel_avc_intra_check_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/avc_intra_check_file_test.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing
)
target_compile_definitions(vantrel_avc_intra_check_file_tests PRIVATE
  VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_avc_intra_check_file_tests vantrel_mxf_validate)

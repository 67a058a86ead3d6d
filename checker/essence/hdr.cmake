# The HDR and wide-colour signalling validator of AVC files and its table of known combinations.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVCHDRValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HdrSignallingRules.cpp
)
# File-local names of the table stay out of the unity batches.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/AVCHDRValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HdrSignallingRules.cpp
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

vnt_add_test(vantrel_hdr_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/avc_hdr_validator_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/hdr_signalling_rules_test.cpp
  LIBS vantrel_essence mxf_constants
)

# Files of ffmpeg's libx264 through the whole check and through the developer tool.
vnt_add_test(vantrel_hdr_check_file_tests SHARDS 2 COST 30
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hdr_check_file_test.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing
)
target_compile_definitions(vantrel_hdr_check_file_tests PRIVATE
  VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_hdr_check_file_tests vantrel_mxf_validate)

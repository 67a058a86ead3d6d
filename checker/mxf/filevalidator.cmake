# The MXF file validator: the validator chain's build table, its last link, the non-real-time
# metadata capture and the picture essence dump.
target_sources(vantrel_mxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFFileValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFValidatorHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTGrabber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NonRealtimeMetaMXFDataHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureEssenceDumper.cpp
)
# The element-size and checksum validators of the chain (configured before this folder).
target_link_libraries(vantrel_mxf PUBLIC vantrel_essence)

vnt_add_test(vantrel_mxf_filevalidator_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/EmbeddedNrtDocumentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFFileValidatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFValidatorHandlerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NRTGrabberTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NonRealtimeMetaMXFDataHandlerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/PictureEssenceDumperTest.cpp
  LIBS vantrel_mxf klvmxf_testing vantrel_embed_nrt_support
)

# Developer tool: the file validator's reports for each file named on the command line, as detailed
# log lines (built by default, not installed).
add_executable(vantrel_mxf_validate ${CMAKE_CURRENT_LIST_DIR}/tools/vantrel_mxf_validate.cpp)
target_link_libraries(vantrel_mxf_validate PRIVATE vantrel_mxf)

vnt_add_test(vantrel_mxf_validate_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MXFValidateToolTest.cpp
  LIBS klvmxf_testing
)
target_compile_definitions(vantrel_mxf_validate_tests PRIVATE VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_mxf_validate_tests vantrel_mxf_validate)

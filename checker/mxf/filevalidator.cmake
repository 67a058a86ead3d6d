# The MXF file validator: the validator chain's build table, its last link, the non-real-time
# metadata capture and the picture essence dump.
target_sources(vantrel_mxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFFileValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFValidatorHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NRTGrabber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NonRealtimeMetaMXFDataHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureContainerLabels.cpp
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

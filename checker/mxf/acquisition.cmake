# acquisition sources and tests of vantrel_mxf: the acquisition-metadata validator.
target_sources(vantrel_mxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFAcquisitionMetadataValidator.cpp
)

vnt_add_test(vantrel_acquisition_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/MXFAcquisitionMetadataValidatorTest.cpp
  LIBS vantrel_mxf klvmxf_testing
)

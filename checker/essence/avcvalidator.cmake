# The AVC bitstream validator, the GOP statistics it shares with the MPEG-2 validator, and the
# essence-container code with which every essence validator switches itself on.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVCBitstreamValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EssenceContainerClassification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GOPStatistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureContainerLabels.cpp
)

vnt_add_test(vantrel_avc_validator_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/AVCBitstreamValidatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/EssenceContainerClassificationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/GOPStatisticsTest.cpp
  LIBS vantrel_essence mxf_constants klvmxf_testing
)

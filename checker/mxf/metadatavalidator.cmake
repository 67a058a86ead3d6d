# The MXF metadata validator: header-metadata checks over each instance, the partition arithmetic it
# shares with the index checks and the timecode base of an edit rate.
target_sources(vantrel_mxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFIndexCalculator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFMetadataValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MetadataRepeatComparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoundedTimecodeBase.cpp
)

vnt_add_test(vantrel_mxf_metadata_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFIndexCalculatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFMetadataValidatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MetadataRepeatComparisonTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/RoundedTimecodeBaseTest.cpp
  LIBS vantrel_mxf klvmxf_testing
)

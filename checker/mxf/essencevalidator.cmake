# The essence and audio validators of the chain: element keys, track numbers and uncompressed
# picture sizes against the descriptors; audio samples and audio-video sync.
target_sources(vantrel_mxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFEssenceValidator.cpp
)

vnt_add_test(vantrel_mxf_essencevalidator_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/AudioValidatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFEssenceValidatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/ValidatorChainSlotsTest.cpp
  LIBS vantrel_mxf klvmxf_testing
)

# ffmpeg's MPEG-2 HD files with eight PCM tracks through the whole check.
vnt_add_test(vantrel_mxf_essence_check_file_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/EssenceCheckFileTest.cpp
  LIBS vantrel_run vantrel_api_testing klvmxf_testing
)

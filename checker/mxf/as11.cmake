# The AS-11 validator of the chain: Preface, descriptors, material package and DM frameworks of
# AS11-AVC and AS11-X1 files, and the VUI flags of AS11-X1 video.
target_sources(vantrel_mxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AS11Validator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AS11DescriptorRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AS11FrameworkRules.cpp
)

vnt_add_test(vantrel_mxf_as11_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AS11ValidatorTest.cpp
  LIBS vantrel_mxf klvmxf_testing
)

# The developer tool with -f over ffmpeg's AVC-Intra files.
vnt_add_test(vantrel_mxf_as11_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AS11ToolTest.cpp
  LIBS klvmxf_testing
)
target_compile_definitions(vantrel_mxf_as11_tool_tests PRIVATE
  VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_mxf_as11_tool_tests vantrel_mxf_validate)

# avcparser sources and tests of vantrel_essence.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVCParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AVCEssenceParser.cpp
)

vnt_add_test(vantrel_avc_parser_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/avc_parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/avc_essence_parser_test.cpp
  LIBS vantrel_essence mxf_constants klvmxf_testing
)

# A libFuzzer harness of one AVC picture element for long runs outside CI: configure with clang and -DVNT_FUZZ=ON.
if(VNT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(vantrel_avc_fuzzer ${CMAKE_CURRENT_LIST_DIR}/tests/AVCElementFuzzer.cpp)
  target_compile_options(vantrel_avc_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(vantrel_avc_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(vantrel_avc_fuzzer PRIVATE vantrel_essence)
endif()

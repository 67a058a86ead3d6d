# The index validator: segment checks during the read, the element records, and the index pass
# after it.
target_sources(vantrel_mxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AVCGOPIndexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CompactIndexEntries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexElementRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IndexSegmentStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFIndexValidator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFIndexValidatorPass.cpp
)

vnt_add_test(vantrel_mxf_index_tests SHARDS 3 COST 50
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/AVCGOPIndexerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IndexElementRecordsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/IndexSegmentStoreTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFIndexValidatorFfmpegTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFIndexValidatorTest.cpp
  LIBS vantrel_mxf klvmxf_testing
)

# The AVC index entries through the developer tool, over files that ffmpeg writes.
vnt_add_test(vantrel_mxf_avc_index_tool_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AVCIndexToolTest.cpp
  LIBS klvmxf_testing
)
target_compile_definitions(vantrel_mxf_avc_index_tool_tests PRIVATE VANTREL_MXF_VALIDATE="$<TARGET_FILE:vantrel_mxf_validate>")
add_dependencies(vantrel_mxf_avc_index_tool_tests vantrel_mxf_validate)

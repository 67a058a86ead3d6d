# oskowriterbase: the writer file object base, the writer buffer and the MXF key helpers.
add_library(oskowriterbase OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/GenericReaderWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MxfUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WriterBuffer.cpp
)
target_include_directories(oskowriterbase PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
# The file object base of the common layer, for the whence type and the error codes.
target_include_directories(oskowriterbase PUBLIC ${PROJECT_SOURCE_DIR}/volumecore/project/SDKCommon/include)
target_include_directories(oskowriterbase PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
target_link_libraries(oskowriterbase PUBLIC annulusbuffers mehfengine nalokqecommon oskowriter_errors)
target_link_libraries(OSKOCOREAPI PUBLIC oskowriterbase)

vnt_add_test(oskowriterbase_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/generic_reader_writer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mxf_util_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/writer_buffer_test.cpp
  LIBS OSKOCOREAPI
)

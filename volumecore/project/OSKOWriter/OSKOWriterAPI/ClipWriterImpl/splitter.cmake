# clipsplitter: the data splitter that the clip writer's worker installs on the MXF reader, and the
# edit-unit source it fills for the recording driver.
add_library(clipsplitter OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/DataSource2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataSplitter.cpp
)
# Headers are included as <ClipWriterImpl/...>.
target_include_directories(clipsplitter PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(clipsplitter PUBLIC nalodriver nalokqecommon oskowriterbase oskowriter_errors kqethread
  hdrftrmod mehfengine klvmxf nalo)
# The common layer's own headers (platform shims, logger) of the library these objects go into.
target_include_directories(clipsplitter PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(clipsplitter PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC clipsplitter)

vnt_add_test(clipsplitter_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/data_source_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/data_splitter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/splitter_recording_test.cpp
  LIBS OSKOCOREAPI mehf_rewrap klvmxf_testing
)

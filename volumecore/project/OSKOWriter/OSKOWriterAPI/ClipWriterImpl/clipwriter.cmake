# clipwriterimpl: the clip writer's engine and its ring buffer.
find_package(Boost 1.74 REQUIRED COMPONENTS iostreams)
add_library(clipwriterimpl OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ClipWriterImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataBuffer.cpp
)
# Headers are included as <ClipWriterImpl/...>.
target_include_directories(clipwriterimpl PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(clipwriterimpl PUBLIC kqethread oskowriterbase oskowriter_errors oskowritervolume clipsplitter nalodriver hdrftrmod
  mehffacade nalo Boost::iostreams)
# The common layer's own headers (platform shims, logger) of the library these objects go into.
target_include_directories(clipwriterimpl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(clipwriterimpl PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC clipwriterimpl)

vnt_add_test(clipwriterimpl_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/data_buffer_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)

# The clip writer end to end over ffmpeg files rewrapped into the recording format; the rewrapped
# stream is made once per build tree.
vnt_add_test(clipwriter_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/clip_writer_test.cpp
  LIBS OSKOCOREAPI nalokqerecord mehf_rewrap klvmxf_testing oskocore_log_testing platform_sys_testing Threads::Threads
)
target_compile_definitions(clipwriter_tests PRIVATE
  VNT_CLIPWRITER_FIXTURES="${CMAKE_CURRENT_BINARY_DIR}/fixtures")

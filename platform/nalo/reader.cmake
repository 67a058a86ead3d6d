# reader: the sequential reader createNALOReader and its links over klvmxf's MXFReader and parsers.
target_sources(nalo PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALOCopyCount.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALOKLVGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALOModelAssembler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALOReadContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALOReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALORelays.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALORVProxyItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/reader/NALOSequentialStreambuf.cpp)

# A benchmark's build (VNT_COUNT_COPIES) also counts the bytes that the check's chain copies
# (nalo/NALOCopyCount.h).
if(VNT_COUNT_COPIES)
  target_compile_definitions(nalo PUBLIC VNT_COUNT_COPIES)
endif()

vnt_add_test(nalo_reader_tests SHARDS 3 COST 60
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOReaderRecorder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOReaderFfmpegTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOReaderMutationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/NALOReaderTest.cpp
  LIBS nalo klvmxf_testing)

# A libFuzzer harness of read() for long runs outside CI: configure with clang and -DVNT_FUZZ=ON.
if(VNT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(nalo_reader_fuzzer ${CMAKE_CURRENT_LIST_DIR}/tests/NALOReaderFuzzer.cpp)
  target_compile_options(nalo_reader_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(nalo_reader_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(nalo_reader_fuzzer PRIVATE nalo)
endif()

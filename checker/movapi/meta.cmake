# The metadata atoms are atoms of the model: 'moov' reads 'meta' through them, so they are built into
# vantrel_movatoms.
target_sources(vantrel_movatoms PRIVATE ${CMAKE_CURRENT_LIST_DIR}/MetadataAtoms.cpp)

# vantrel_movmeta: the QuickTime movie metadata check with its key and label tables, and the parser of
# the real-time metadata samples of MP4 clips. Headers are included as <movapi/...>.
add_library(vantrel_movmeta STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MetadataKeyTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MovieMetadataCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealtimeMetadataSampleParser.cpp
)
# RealtimeMetadataFrame is a plain record of the MXF side's EssenceFileMetadata.h; only that header is
# used, nothing of checker/mxf is linked.
target_include_directories(vantrel_movmeta
  PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include ${CMAKE_CURRENT_LIST_DIR}/../mxf/include)
target_link_libraries(vantrel_movmeta
  PUBLIC vantrel_movatoms vantrel_discmeta_xml nalo klvmxf util
  PRIVATE mxf_constants)
set_target_properties(vantrel_movmeta PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(vantrel_movmeta_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/metadata_atoms_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/metadata_key_tables_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/movie_metadata_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/realtime_metadata_sample_test.cpp
  LIBS vantrel_movmeta mxf_constants
)
target_include_directories(vantrel_movmeta_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../discmeta/tests)

# A libFuzzer harness of the sample parser and of the 'meta' atoms with the check, for long runs outside
# CI: configure with clang and -DVNT_FUZZ=ON.
if(VNT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(vantrel_movmeta_fuzzer ${CMAKE_CURRENT_LIST_DIR}/fuzz/movmeta_fuzz.cpp)
  target_compile_options(vantrel_movmeta_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(vantrel_movmeta_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(vantrel_movmeta_fuzzer PRIVATE vantrel_movmeta)
endif()

# vantrel_movreader: the MP4 and MOV clip reader (readMp4Clip), its codec and frame-rate texts and
# its side of the ISO media reader (stream callbacks, handle owners). It takes EssenceFileMetadata
# from checker/mxf's headers; its frames come with the change-table calculators' link.
add_library(vantrel_movreader STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CodecDescriptors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QB4Access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mp4ClipReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mp4ClipAtoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mp4ClipMetadata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mp4ClipFrameSets.cpp
)
target_include_directories(vantrel_movreader
  PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include ${CMAKE_CURRENT_LIST_DIR}/../mxf/include)
# The ISO media reader by its archive's path: libvantrel already takes the archive whole (its
# functions are exported), where the target itself would clash with that link feature or add a second
# whole copy; executables without libvantrel take the members they need from the path.
target_include_directories(vantrel_movreader PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../qb4/include)
add_dependencies(vantrel_movreader vantrel_qb4)
target_link_libraries(vantrel_movreader
  PUBLIC "$<TARGET_FILE:vantrel_qb4>"
  PUBLIC vantrel_movmeta vantrel_movatoms vantrel_nrtcalc vantrel_discmeta_xml nalo klvmxf util
  PRIVATE vantrel_nrtcheck vantrel_essence vantrel_xml)
set_target_properties(vantrel_movreader PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(vantrel_movreader_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/codec_descriptors_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/qb4_access_test.cpp
  LIBS vantrel_movreader
)

vnt_add_test(vantrel_mp4_clip_reader_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mp4_clip_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mp4_clip_box_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/mp4_clip_hostile_test.cpp
  LIBS vantrel_movreader klvmxf_testing
)
# The ISO media reader's box builder.
target_include_directories(vantrel_mp4_clip_reader_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../qb4/tests)
target_include_directories(vantrel_movreader_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The MP4 proxy of a clip through the whole check.
vnt_add_test(vantrel_mp4_proxy_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mp4_proxy_check_test.cpp
  LIBS vantrel_run vantrel_api_testing vantrel_embed_nrt_support klvmxf_testing
)
target_include_directories(vantrel_mp4_proxy_check_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../api/run/tests)
add_dependencies(vantrel_mp4_proxy_check_tests vantrel_embed_nrt)
target_compile_definitions(vantrel_mp4_proxy_check_tests PRIVATE VNT_EMBED_NRT="$<TARGET_FILE:vantrel_embed_nrt>")

# A libFuzzer harness of readMp4Clip: configure with clang and -DVNT_FUZZ=ON, then build
# vantrel_mp4_clip_fuzzer.
if(VNT_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(vantrel_mp4_clip_fuzzer EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/fuzz/mp4_clip_fuzz.cpp)
  target_compile_options(vantrel_mp4_clip_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(vantrel_mp4_clip_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_libraries(vantrel_mp4_clip_fuzzer PRIVATE vantrel_movreader)
endif()

# Not a test: bytes read from 10-second and 10-minute ffmpeg MP4s, built only on request
# (cmake --build <dir> --target vantrel_mp4_clip_read_cost).
add_executable(vantrel_mp4_clip_read_cost EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/mp4_clip_read_cost.cpp)
target_link_libraries(vantrel_mp4_clip_read_cost PRIVATE vantrel_movreader klvmxf_testing)

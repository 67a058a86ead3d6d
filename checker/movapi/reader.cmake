# vantrel_movreader: the MP4 and MOV clip reader (readMp4Clip), its codec and frame-rate texts and
# its side of the ISO media reader (stream callbacks, handle owners). It takes EssenceFileMetadata
# from checker/mxf's headers; its frames come with the change-table calculators' link.
add_library(vantrel_movreader STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CodecDescriptors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QB4Access.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mp4ClipReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mp4ClipAtoms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mp4ClipMetadata.cpp
)
target_include_directories(vantrel_movreader
  PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include ${CMAKE_CURRENT_LIST_DIR}/../mxf/include)
# libvantrel takes the ISO media reader whole (its functions are exported); the same feature here.
target_link_libraries(vantrel_movreader
  PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,vantrel_qb4>"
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

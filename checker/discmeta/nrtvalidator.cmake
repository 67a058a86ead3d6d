# vantrel_nrtcheck: the NRT validator, its record rules, sub-stream checks and codec texts.
add_library(vantrel_nrtcheck STATIC
  NrtCodecTexts.cpp
  NrtRecordRules.cpp
  NrtSubStreamChecks.cpp
  NonRealTimeMetaValidator.cpp
  EdlMediaObjectQueries.cpp
)
target_include_directories(vantrel_nrtcheck PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(vantrel_nrtcheck PUBLIC vantrel_discmeta_xml vantrel_mxf nalo klvmxf util PRIVATE mxf_constants)
set_target_properties(vantrel_nrtcheck PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(vantrel_nrtcheck_rules_tests
  SOURCES
    tests/nrt_codec_texts_test.cpp
    tests/nrt_record_rules_test.cpp
    tests/nrt_substream_test.cpp
    tests/nrt_virtual_slots_test.cpp
  LIBS vantrel_nrtcheck mxf_constants
)

vnt_add_test(vantrel_edl_media_object_report_tests
  SOURCES tests/edl_media_object_report_test.cpp
  LIBS vantrel_nrtcheck mxf_constants
)

# The clip reader: the application mode estimator, the interleaved file synthesizer with its header,
# body and footer caches, and the reader object of an open clip file.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ClipReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterleavedFileSynthesizer/ApplicationModeEstimator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterleavedFileSynthesizer/BodyCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterleavedFileSynthesizer/HeaderFooterCaches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterleavedFileSynthesizer/InterleavedFileSynthesizer.cpp)

vnt_add_test(rvview_synth_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/synth_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing)

vnt_add_test(rvview_clip_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/clip_reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/start_timecode_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing
  SHARDS 4 COST 60
)
# Clips recorded onto emulated volumes by the writer's tools.
target_include_directories(rvview_clip_reader_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/tests
  ${CMAKE_SOURCE_DIR}/klvmxf/MXFAPI/tests)
target_compile_definitions(rvview_clip_reader_tests PRIVATE
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>")
add_dependencies(rvview_clip_reader_tests vnt_rewrap vnt_record)

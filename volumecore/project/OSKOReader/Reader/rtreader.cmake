# The real-time file reader of a clip's essence files: annulus layout and offset calculators, file
# access, the disc access buffer and block caches, the read access optimiser.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RealtimeFileReader/AnnulusLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealtimeFileReader/FileAccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealtimeFileReader/DiscAccessBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealtimeFileReader/SeparateFileCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealtimeFileReader/ReadAccessOptimizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RealtimeFileReader/RealtimeFileReader_impl.cpp)

vnt_add_test(rvview_rtreader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rtreader_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing)
# Clips recorded onto emulated volumes by the writer's tools.
target_include_directories(rvview_rtreader_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/tests)
target_compile_definitions(rvview_rtreader_tests PRIVATE
  VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>" VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>")
add_dependencies(rvview_rtreader_tests vnt_rewrap vnt_record)

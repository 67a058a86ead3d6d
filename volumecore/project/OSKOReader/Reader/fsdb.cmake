# File structure databases of the synthesised clip file (HD, D-10 and DV, Zorv intra) and the layout
# tool vnt_cliplayout.
target_sources(rvview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FileStructureDatabase/FileStructureDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileStructureDatabase/HDFileStructureDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileStructureDatabase/SDFileStructureDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileStructureDatabase/ZorvFileStructureDatabase.cpp)

add_executable(vnt_cliplayout ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_cliplayout.cpp)
target_link_libraries(vnt_cliplayout PRIVATE OSKOCOREAPI)
# Read rate of a recorded clip's synthesised file beside its essence files (scripts/bench-clipread.sh).
add_executable(vnt_clipread ${CMAKE_CURRENT_LIST_DIR}/tools/vnt_clipread.cpp)
target_link_libraries(vnt_clipread PRIVATE OSKOCOREAPI)

vnt_add_test(rvview_fsdb_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/fsdb_test.cpp
  LIBS OSKOCOREAPI klvmxf_testing)
# Clips recorded onto emulated volumes by the writer's tools, laid out in process and by the tool;
# commands run as the volume tools' tests run them.
target_include_directories(rvview_fsdb_tests PRIVATE
  ${CMAKE_SOURCE_DIR}/volumecore/project/OSKOWriter/NALOKQE/VolumeManager/tests)
target_compile_definitions(rvview_fsdb_tests PRIVATE VNT_REWRAP_TOOL="$<TARGET_FILE:vnt_rewrap>"
  VNT_RECORD_TOOL="$<TARGET_FILE:vnt_record>" VNT_CLIPLAYOUT_TOOL="$<TARGET_FILE:vnt_cliplayout>")
add_dependencies(rvview_fsdb_tests vnt_rewrap vnt_record vnt_cliplayout)

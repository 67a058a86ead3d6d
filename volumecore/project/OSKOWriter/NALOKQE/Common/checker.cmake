# nalokqechecker: the volume check and repair.
add_library(nalokqechecker OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/FolderTemporaries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeChecker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerCopies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerEntries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerFreeAreas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerMoves.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerReads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerRelist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerRepairDir.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VolumeCheckerView.cpp
)
target_include_directories(nalokqechecker PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
target_link_libraries(nalokqechecker PUBLIC nalokqetables PRIVATE idxheaders)
set_target_properties(nalokqechecker PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalokqechecker)

vnt_add_test(nalokqechecker_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/volume_checker_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
  SHARDS 3 COST 70
)

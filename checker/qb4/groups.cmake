# Sample groups, sub-samples, the maker's MTSM sample descriptions and the DECE auxiliary tables.
target_sources(vantrel_qb4 PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/qb4_groups.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qb4_dece.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qb4_dece_traf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/qb4_dece_update.cpp
)
target_sources(qb4_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/tests/GroupsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/DeceFileTest.cpp
)

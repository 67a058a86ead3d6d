# Movie fragments: the fragment cache, moof slots, trun windows and the random-access table.
target_sources(vantrel_qb4 PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/qb4_frag.cpp
)
target_sources(qb4_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/FragmentTest.cpp)

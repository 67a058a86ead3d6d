# nrtessence: the change-table calculators (per-frame timecodes and body UMIDs from a document's
# change tables) and the value forms of the essence cross-checks. A library of their own: the MP4
# clip reader uses the calculators as well as the NRT check.
add_library(vantrel_nrtcalc STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LTCChangeTableCalculator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BodyUMIDChangeTableCalculator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EssenceCrossCheckTexts.cpp
)
target_include_directories(vantrel_nrtcalc PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(vantrel_nrtcalc
  PUBLIC vantrel_discmeta_xml nalo klvmxf util
  PRIVATE vantrel_mxf mxf_constants
)
set_target_properties(vantrel_nrtcalc PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(vantrel_nrtcalc_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/ltc_change_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/body_umid_change_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/essence_cross_check_texts_test.cpp
  LIBS vantrel_nrtcalc mxf_constants
)
target_include_directories(vantrel_nrtcalc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../messages/xml/tests)


# The change-table steps of the NRT check.
target_sources(vantrel_nrtcheck PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NrtChangeTableChecks.cpp)
target_link_libraries(vantrel_nrtcheck PUBLIC vantrel_nrtcalc)

vnt_add_test(vantrel_nrt_change_table_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_change_table_check_test.cpp
  LIBS vantrel_nrtcheck vantrel_clip mxf_constants
)
target_include_directories(vantrel_nrt_change_table_check_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../messages/xml/tests)

# The essence cross-checks (stage 2 of the NRT check); they read the gathered clip.
target_sources(vantrel_nrtcheck PRIVATE ${CMAKE_CURRENT_LIST_DIR}/NrtEssenceChecks.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/NrtEssenceChecks.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

vnt_add_test(vantrel_nrt_essence_check_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_essence_check_test.cpp
  LIBS vantrel_nrtcheck vantrel_clip mxf_constants
)
target_include_directories(vantrel_nrt_essence_check_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../messages/xml/tests)

# Not a test: the calculators and the validator over clips of 10^4 and 10^5 frames, built only on
# request (cmake --build <dir> --target vantrel_nrtcalc_bench).
add_executable(vantrel_nrtcalc_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/bench/change_table_bench.cpp)
target_link_libraries(vantrel_nrtcalc_bench PRIVATE vantrel_nrtcheck vantrel_clip nalo)

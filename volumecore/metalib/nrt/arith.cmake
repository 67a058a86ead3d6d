# arith part of the non-real-time metadata library: time-code arithmetic, essence marks, KLV
# packets while recording and change-point thinning.
add_library(nrtarith OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/nrt_del_chg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_em.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_klv_rec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_tc_calc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_tc_edl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nrt_tc_rec.cpp
)
target_include_directories(nrtarith PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nrtarith PUBLIC metacommon metaxml)
# The nrt* functions are exported by OSKOCOREAPI.
target_link_libraries(OSKOCOREAPI PUBLIC nrtarith)

vnt_add_test(nrtarith_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_del_chg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_em_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_klv_rec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/nrt_tc_calc_test.cpp
  LIBS OSKOCOREAPI metalib_testing Threads::Threads
)

# anc sources and tests of vantrel_essence: ANC data element packets, the acquisition metadata they
# carry, and the user-defined set predicate.
target_sources(vantrel_essence PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ANCPackets.cpp
)

vnt_add_test(vantrel_anc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ANCPacketsTest.cpp
  LIBS vantrel_essence mxf_constants
)

# vantrel_rules: the check run's own rules (statistics, options, format, file name, audio, index
# start positions) and their constants. Included from checker/CMakeLists.txt.
find_package(Boost 1.74 REQUIRED)

add_library(vantrel_rules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/rules/AudioChannelRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules/FileNameRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules/FormatRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules/IndexStartPositions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules/MXFStatistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rules/UserOptionCheck.cpp
)
# Headers are included as "rules/<name>.h".
target_include_directories(vantrel_rules PUBLIC ${CMAKE_CURRENT_LIST_DIR}/rules/include)
target_link_libraries(vantrel_rules
  PUBLIC util nalo mxf_constants vantrel_messages vantrel_api
  PRIVATE Boost::headers)
set_target_properties(vantrel_rules PROPERTIES POSITION_INDEPENDENT_CODE ON)

vnt_add_test(vantrel_rules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/rules/tests/CheckRunConstantsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules/tests/MXFStatisticsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules/tests/UserOptionCheckTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules/tests/FileNameRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules/tests/AudioChannelRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules/tests/FormatRulesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rules/tests/IndexStartPositionsTest.cpp
  LIBS vantrel_rules OSKOCOREAPI
)

# Random access and in-place rewriting: the index calculator, the random reader and the rewriter.
target_sources(klvmxf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MXFIndexCalculator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFRandomReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFRandomReaderContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MXFRewriter.cpp)

vnt_add_test(klvmxf_random_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFEssenceRewriterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFIndexCalculatorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFRandomReaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/MXFRewriterTest.cpp
  LIBS klvmxf klvmxf_testing)

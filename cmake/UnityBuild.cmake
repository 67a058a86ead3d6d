# Sources kept out of the unity batches (VNT_UNITY_BUILD): files that change often enough that a
# new file-local name would clash with a neighbour's. Each compiles on its own as before.
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/checker/mxf/MXFFileValidator.cpp
  ${CMAKE_SOURCE_DIR}/checker/mxf/MXFIndexCalculator.cpp
  ${CMAKE_SOURCE_DIR}/checker/mxf/tests/MXFIndexCalculatorTest.cpp
  ${CMAKE_SOURCE_DIR}/checker/essence/ChecksumValidator.cpp
  ${CMAKE_SOURCE_DIR}/checker/essence/tests/checksum_validator_test.cpp
  ${CMAKE_SOURCE_DIR}/platform/nalo/src/reader/NALORelays.cpp
  TARGET_DIRECTORY vantrel_mxf vantrel_mxf_metadata_tests vantrel_mxf_filevalidator_tests
                   vantrel_essence vantrel_essence_tests nalo
  PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# Targets whose sources are still taking shape keep one translation unit per file.
foreach(target vantrel_qb4 qb4_tests vantrel_discmeta vantrel_discmeta_tests vantrel_discmeta_xml
               vantrel_discmeta_xml_tests)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
endforeach()

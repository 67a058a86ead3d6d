# import part of the header and footer library: partition packs, header metadata, index table
# segments and general metadata of incoming files, the import facades and the recordability judgement.
add_library(mehfimport OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/mehf_imp_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_imp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_imp_judge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mxf_imp_sets.cpp
)
target_include_directories(mehfimport PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(mehfimport PUBLIC metacommon)
target_link_libraries(OSKOCOREAPI PUBLIC mehfimport)

vnt_add_test(mehfimport_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/mehf_import_test.cpp
  LIBS OSKOCOREAPI klvmxf klvmxf_testing metalib_testing
)

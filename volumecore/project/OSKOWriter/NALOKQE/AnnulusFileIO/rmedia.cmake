# annulusrmedia: the write-once media file, a metadata file written through the user-data writer.
add_library(annulusrmedia OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/RMediaFile.cpp
)
# Headers are included as <AnnulusFileIO/...>.
target_include_directories(annulusrmedia PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_include_directories(annulusrmedia PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include ${CMAKE_CURRENT_LIST_DIR}/../Common
  $<TARGET_PROPERTY:platform_disc,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(annulusrmedia PUBLIC annulususerdata annulusbuffers annulusvolume nalokqetables)
set_target_properties(annulusrmedia PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC annulusrmedia)

vnt_add_test(annulusrmedia_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rmedia_file_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)

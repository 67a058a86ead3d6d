# annuluswriter: the annulus write manager, the annulus file writers and the recording's writer
# thread with its capture hook.
add_library(annuluswriter OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/AnnulusFileWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnnulusWriteManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WriterThread.cpp
)
# Headers are included as <AnnulusFileIO/...>.
target_include_directories(annuluswriter PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
# The common layer's headers (logger) and the writer's common log macros.
target_include_directories(annuluswriter PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include ${CMAKE_CURRENT_LIST_DIR}/../Common)
target_link_libraries(annuluswriter PUBLIC annulusbuffers annulusvolume kqethread nalokqetables)
set_target_properties(annuluswriter PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC annuluswriter)

vnt_add_test(annuluswriter_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/annulus_file_writer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/annulus_write_manager_test.cpp
  LIBS OSKOCOREAPI Threads::Threads
)

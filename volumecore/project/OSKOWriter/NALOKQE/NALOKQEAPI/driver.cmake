# nalodriver: the recording driver and its edit-unit source interface.
add_library(nalodriver OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/NALODriver2Types.cpp
)
# Headers are included as <NALOKQEAPI/...>.
target_include_directories(nalodriver PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(nalodriver PUBLIC nalokqecommon nalokqetables nrtfilecore annulusbuffers annulusvolume volumemanager)
target_include_directories(nalodriver PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(nalodriver PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC nalodriver)

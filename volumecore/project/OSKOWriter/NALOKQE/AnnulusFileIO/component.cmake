# annuluscomponent: the write manager, disc writer and file writer of a component's audio file.
add_library(annuluscomponent OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ComponentWriteManager.cpp
)
target_include_directories(annuluscomponent PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_include_directories(annuluscomponent PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include ${CMAKE_CURRENT_LIST_DIR}/../Common)
target_link_libraries(annuluscomponent PUBLIC annuluswriter annulusvolume nalokqetables)
set_target_properties(annuluscomponent PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC annuluscomponent)

# componentdriver: the component recording driver.
add_library(componentdriver OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ComponentDriver.cpp
)
target_include_directories(componentdriver PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(componentdriver PUBLIC nalokqecommon nalokqetables nalokqecomponent nrtfilecore nrtclipfiles
  componentstreamio annuluscomponent volumemanager)
target_include_directories(componentdriver PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../Common
  ${CMAKE_CURRENT_LIST_DIR}/../../../SDKCommon/include
  ${CMAKE_CURRENT_LIST_DIR}/../../../../import/logger/src/include)
set_target_properties(componentdriver PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(OSKOCOREAPI PUBLIC componentdriver)
